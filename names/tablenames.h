// The names every part of the tool spells alike: the two table files, the fields korokoro and
// the window read, and the most names one run of the window makes.
#pragma once

#include <cstdint>

namespace hg::names {

inline constexpr char kSurnameTableFile[] = "SEI.cds";
inline constexpr char kGivenNameTableFile[] = "MEI.cds";

// Field names in UTF-8; the tables hold them in code page 932 (HG_SJIS, cp932::FromUtf8).
inline constexpr char kFieldSurname[] = "姓";
inline constexpr char kFieldSurnameReading[] = "姓よみ";
inline constexpr char kFieldGivenName[] = "名";
inline constexpr char kFieldGivenNameReading[] = "名よみ";
inline constexpr char kFieldGender[] = "性別";    // given names: "男", "女" or "両" (given to both)
inline constexpr char kFieldFrequency[] = "頻度"; // an integer weight: the modelled share per million people

// The most names one run makes in the window; the shipped tables keep a run of this many free
// of repeated names from any start.
inline constexpr std::int32_t kMaxNameCount = 59124873;

} // namespace hg::names
