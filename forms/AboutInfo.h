// The project's own particulars, in one place: the About box shows them and the Windows version
// resource (app/Hanagumo.rc) names them. Plain ASCII macros, so the resource compiler can read
// this file as well as C++.
#pragma once

#include "hanagumo_version.h"

// The project has no home page and no mail address of its own: the two link fields stay empty
// and a double-click on them opens nothing. HG_VERSION comes from CMake (project(VERSION)).
#define HG_ABOUT_MAKER "The Hanagumo developers"
#define HG_ABOUT_HOMEPAGE ""
#define HG_ABOUT_MAIL ""
#define HG_ABOUT_COPYRIGHT "(C) 2026 The Hanagumo developers"

#ifndef RC_INVOKED
#include <string_view>

namespace hg::forms::about {

inline constexpr std::string_view kMaker = HG_ABOUT_MAKER;
inline constexpr std::string_view kHomePage = HG_ABOUT_HOMEPAGE; // opened with "open"
inline constexpr std::string_view kMail = HG_ABOUT_MAIL;         // opened as "mailto:" + this
inline constexpr std::string_view kCopyright = HG_ABOUT_COPYRIGHT;
inline constexpr std::string_view kVersion = "Version  " HG_VERSION; // two blanks

} // namespace hg::forms::about
#endif
