// Typed getters and setters of a node, the type checks and the error report.

#include <cstddef>

#include "platform/core/Desktop.h"
#include "platform/core/Text.h"
#include "store/plist.h"
#include "store/plistDict.h"

using platform::Date;

// Reads and writes a node's scalar entries, held as text in values with the type's name under the
// same key in types. Setters other than SetData go through StoreChecked, which refuses a key that
// already has another type. A typed getter given a missing key first stores its default there, so
// a read can change the node. Failures go through SetError to the owning document, whose error
// flag tells a returned fallback from a real value. Both child lists start with one slot that
// holds no child, so real children begin at 1.
plistDict::plistDict() : children(1), childrenNames(1) {}

plistDict::~plistDict() = default;

// A node whose document is gone or was never set drops the report. The message box needs both a
// true flag and debug mode; a call with false just clears the last error.
void plistDict::SetError(bool flag, const std::string& message) {
  const std::shared_ptr<plist> document = rootClass.lock();
  if (!document) return;
  document->error = flag;
  document->errorMessage = message;
  if (flag && document->debug) platform::MsgBox(message);
}

bool plistDict::Exists(const std::string& key) const { return types.HasKey(key); }

std::string plistDict::GetType(const std::string& key) const {
  return types.HasKey(key) ? types.Value(key) : std::string();
}

// Gives 2 for a new key, 1 for the same type and 0 for another type, the one result that stops
// StoreChecked. Clearing the error first means that a mismatch left by an earlier call is not
// taken for this one's.
int32_t plistDict::CheckType(const std::string& key, const std::string& typeName) {
  SetError(false, "");
  if (!types.HasKey(key)) return 2;
  const std::string& stored = types.Value(key);
  if (stored == typeName) return 1;
  SetError(true, "Type Mismatch: " + key + " is a " + stored);
  return 0;
}

// A missing key passes, as its type reads as empty. Passing does not clear an earlier error,
// unlike CheckType.
bool plistDict::TypeOK(const std::string& key) {
  const std::string type = GetType(key);
  if (type == "dict" || type == "array") {
    SetError(true, "Illegal Type: " + key + " is a " + type);
    return false;
  }
  return true;
}

std::string plistDict::MakeTwo(int32_t n) { return n > 9 ? platform::Str(n) : "0" + platform::Str(n); }

// A refused store leaves the entry as it was: SetString on an integer key changes nothing.
// Resetting the searched mark lets FindNext report the entry again with its new value.
bool plistDict::StoreChecked(const std::string& key, const std::string& typeName, const std::string& text) {
  if (CheckType(key, typeName) == 0) return false;
  values.Set(key, text);
  types.Set(key, typeName);
  searched.Set(key, false);
  return true;
}

void plistDict::SetString(const std::string& key, const std::string& value) { StoreChecked(key, "string", value); }

// The double takes whole numbers above 2147483647, such as 3365158169, which GetInteger could not
// return as an int32_t.
void plistDict::SetInteger(const std::string& key, double value) {
  StoreChecked(key, "integer", platform::Format(value, "-#"));
}

void plistDict::SetDouble(const std::string& key, double value) { StoreChecked(key, "real", platform::Str(value)); }

void plistDict::SetReal(const std::string& key, double value) { SetDouble(key, value); }

void plistDict::SetBoolean(const std::string& key, bool value) {
  StoreChecked(key, "boolean", value ? "true" : "false");
}

// The fields are written as they stand, with no time zone conversion before the "Z": 5 August
// 2010, 14:09:07 gives "2010-08-05T14:09:07Z".
std::string plistDict::DateText(const Date& date) {
  return platform::Str(date.Year()) + "-" + MakeTwo(date.Month()) + "-" + MakeTwo(date.Day()) + "T" +
         MakeTwo(date.Hour()) + ":" + MakeTwo(date.Minute()) + ":" + MakeTwo(date.Second()) + "Z";
}

void plistDict::SetDate(const std::string& key, const Date& value) { StoreChecked(key, "date", DateText(value)); }

// Takes over a scalar of another type, so a string entry becomes data where StoreChecked would
// refuse it.
bool plistDict::StoreData(const std::string& key, const std::string& text) {
  // Storing over a child entry would leave its node in the child list without an entry.
  if (!TypeOK(key)) return false;
  values.Set(key, text);
  types.Set(key, "data");
  searched.Set(key, false);
  return true;
}

void plistDict::SetData(const std::string& key, const std::string& value) { StoreData(key, value); }

// Returns the text of any scalar, whatever its type; the numeric and date getters convert what
// they get from here.
std::string plistDict::GetValue(const std::string& key, const std::string& defaultValue) {
  if (!Exists(key)) SetString(key, defaultValue);
  SetError(false, "");
  // A key can have a type but no value, as when LoadNode fails inside an element it could not read
  // to its end. That case ends in the error below.
  if (values.HasKey(key)) return TypeOK(key) ? values.Value(key) : std::string();
  SetError(true, "Key " + key + " does not exist");
  return {};
}

std::string plistDict::GetValue(const std::string& key) { return GetValue(key, ""); }

std::string plistDict::GetString(const std::string& key, const std::string& defaultValue) {
  return GetValue(key, defaultValue);
}

std::string plistDict::GetString(const std::string& key) { return GetValue(key, ""); }

std::string plistDict::GetData(const std::string& key, const std::string& defaultValue) {
  return GetValue(key, defaultValue);
}

std::string plistDict::GetData(const std::string& key) { return GetValue(key, ""); }

int32_t plistDict::GetInteger(const std::string& key, int32_t defaultValue) {
  if (!Exists(key)) SetInteger(key, static_cast<double>(defaultValue));
  if (!TypeOK(key)) return 0;
  // The date case must return before GetValue, which would clear the error just set. Since -1 can
  // also be a stored number, only the document's error tells the two apart.
  if (GetType(key) == "date") {
    SetError(true, "Type Mismatch: " + key + " is a date");
    return -1;
  }
  return platform::ToInt32(platform::CDbl(GetValue(key)));
}

int32_t plistDict::GetInteger(const std::string& key) { return GetInteger(key, 0); }

double plistDict::GetDouble(const std::string& key, double defaultValue) {
  if (!Exists(key)) SetDouble(key, defaultValue);
  if (!TypeOK(key)) return 0.0;
  if (GetType(key) == "date") {
    SetError(true, "Type Mismatch: " + key + " is a date");
    return -1.0;
  }
  return platform::CDbl(GetValue(key));
}

double plistDict::GetDouble(const std::string& key) { return GetDouble(key, 0.0); }

double plistDict::GetReal(const std::string& key, double defaultValue) {
  if (!Exists(key)) SetReal(key, defaultValue);
  return GetDouble(key, defaultValue);
}

double plistDict::GetReal(const std::string& key) { return GetReal(key, 0.0); }

// Accepts the boolean type alone: a string holding "true" is a mismatch and gives false. A boolean
// entry without a value is false too.
bool plistDict::GetBoolean(const std::string& key, bool defaultValue) {
  if (!Exists(key)) SetBoolean(key, defaultValue);
  const std::string type = GetType(key);
  if (type != "boolean") {
    SetError(true, "Type Mismatch: " + key + " is a " + type);
    return false;
  }
  return values.HasKey(key) && values.Value(key) == "true";
}

// The default is true, so asking for a missing key stores true under it.
bool plistDict::GetBoolean(const std::string& key) { return GetBoolean(key, true); }

// Null means a dict or array. Otherwise parsed tells whether the text gave a date; the type is not
// compared with "date", so a string such as "2010-08-20" is read as well.
std::shared_ptr<Date> plistDict::ReadDate(const std::string& key, const Date& defaultValue, bool& parsed) {
  parsed = false;
  if (!Exists(key)) SetDate(key, defaultValue);
  if (!TypeOK(key)) return nullptr;
  auto result = std::make_shared<Date>();
  const std::string text = GetValue(key);

  std::string datePart = text;
  std::string timePart;
  // "2010-08-20T14:09:29Z" splits into "2010-08-20" and "14:09:29". Without a "T" the whole text
  // is the date and no time is set.
  const std::size_t t = text.find('T');
  if (t != std::string::npos) {
    datePart = text.substr(0, t);
    timePart = text.substr(t + 1);
    if (!timePart.empty() && timePart.back() == 'Z') timePart.pop_back();
  }
  const std::string year = platform::NthField(datePart, "-", 1);
  const std::string month = platform::NthField(datePart, "-", 2);
  const std::string day = platform::NthField(datePart, "-", 3);
  // ParseDate is given month first, "08/20/2010" for the example above. The time is set
  // afterwards, on the date it produced.
  if (platform::ParseDate(month + "/" + day + "/" + year, result)) {
    parsed = true;
    if (!timePart.empty()) {
      result->SetHour(platform::ToInt32(platform::CDbl(platform::NthField(timePart, ":", 1))));
      result->SetMinute(platform::ToInt32(platform::CDbl(platform::NthField(timePart, ":", 2))));
      result->SetSecond(platform::ToInt32(platform::CDbl(platform::NthField(timePart, ":", 3))));
    }
  } else {
    SetError(true, "Could not create date object from " + key + "(" + text + ")");
  }
  return result;
}

// Drops parsed, so callers see a failed parse only through the document's error.
std::shared_ptr<Date> plistDict::GetDate(const std::string& key, const Date& defaultValue) {
  bool parsed = false;
  return ReadDate(key, defaultValue, parsed);
}

std::shared_ptr<Date> plistDict::GetDate(const std::string& key) { return GetDate(key, Date()); }
