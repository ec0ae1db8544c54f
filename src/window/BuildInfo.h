#pragma once

#include <memory>

#include "platform/core/Date.h"
#include "platform/graphics/Picture.h"

// A new date set to the moment the program was built: 20 August 2010, 14:09:29.
std::shared_ptr<platform::Date> BuildDate();

// The product picture (resources folder, "Quorvel.png"), or none when it cannot be read; kept
// once read, tried again on the next call while it cannot.
std::shared_ptr<platform::Picture> Quorvel();
