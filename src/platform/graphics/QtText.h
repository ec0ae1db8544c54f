#pragma once

// UTF-8 std::string <-> QString, inside the Qt-based libraries only (graphics and ui).

#include <QString>

#include <string>

namespace platform::detail {

inline QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToStdString(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace platform::detail
