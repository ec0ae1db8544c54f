/*
 * Creates the program's four file types and declares them to the platform. _Initialize must run
 * before VideoQuicktime, Jpeg or Png is called, as these throw std::logic_error while their global
 * is still null.
 */
#include "window/FileTypes.h"

#include <stdexcept>

namespace FileTypes {

std::shared_ptr<platform::FileType> pText;
std::shared_ptr<platform::FileType> pVideoQuicktime;
std::shared_ptr<platform::FileType> pJpeg;
std::shared_ptr<platform::FileType> pPng;

namespace {

// The fields are filled in before DeclareFileType, so the type is complete when the platform
// receives it.
void Make(std::shared_ptr<platform::FileType>& global, const char* name, const char* extensions,
          const char* macType, const char* macCreator) {
  global = std::make_shared<platform::FileType>();
  global->Name = name;
  global->Extensions = extensions;
  global->MacType = macType;
  global->MacCreator = macCreator;
  platform::DeclareFileType(global);
}

// The reference points into the object the global shares, so it must not outlive that object;
// running _Initialize again puts new objects in the globals.
const platform::FileType& Made(const std::shared_ptr<platform::FileType>& type) {
  if (!type) throw std::logic_error("the file types are made at start-up");
  return *type;
}

}  // namespace

void _Initialize() {
  Make(pText, "text", "", "TEXT", "R*ch");
  Make(pVideoQuicktime, "video/quicktime", ".moov;.mov;.qt;.avi;.mpg", "????", "????");
  Make(pJpeg, "image/jpeg", ".jfif;.jpe;.jpeg;.jpg", "JPEG", "prvw");
  Make(pPng, "image/png", ".png", "PNGf", "ogle");
}

const platform::FileType& VideoQuicktime() { return Made(pVideoQuicktime); }
const platform::FileType& Jpeg() { return Made(pJpeg); }
const platform::FileType& Png() { return Made(pPng); }

}  // namespace FileTypes
