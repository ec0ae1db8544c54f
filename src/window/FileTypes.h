#pragma once

#include <memory>

#include "platform/ui/Dialogs.h"

// The file types the program names in its dialogs and drop targets.
namespace FileTypes {

extern std::shared_ptr<platform::FileType> pText;
extern std::shared_ptr<platform::FileType> pVideoQuicktime;
extern std::shared_ptr<platform::FileType> pJpeg;
extern std::shared_ptr<platform::FileType> pPng;

// Makes the four types and declares them; called once at start-up.
void _Initialize();

const platform::FileType& VideoQuicktime();
const platform::FileType& Jpeg();
const platform::FileType& Png();

}  // namespace FileTypes
