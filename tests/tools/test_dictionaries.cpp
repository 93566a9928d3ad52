// The readers of the name sources and the rules that build the shipped tables, on a few inline
// lines of each source.
#include "dictionaries.h"
#include "nametables.h"

#include "cp932.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace hg;
using tools::TNameKind;

namespace {

// UTF-8 to EUC-JP for the JIS X 0208 characters the fixtures use (through code page 932).
std::string EucJp(const std::string& utf8)
{
    // Converts through code page 932 first, then turns each two-byte Shift_JIS pair into EUC-JP.
    // The fixtures hold only JIS X 0208 characters, so every byte from 0x80 up starts a pair and
    // single bytes are ASCII, copied as they are.
    const std::string sjis = base::cp932::FromUtf8(utf8);
    std::string out;
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        unsigned s1 = static_cast<unsigned char>(sjis[i]);
        if (s1 < 0x80) {
            out += char(s1);
            continue;
        }
        // Takes the next byte as the trail byte. The loop depends on the input having whole pairs,
        // which the converted fixtures always have.
        unsigned s2 = static_cast<unsigned char>(sjis[++i]);
        // The lead byte gives a pair of JIS rows, which j1 holds doubled. Lead bytes up to 0x9F
        // and those above it are offset differently.
        unsigned j1 = (s1 <= 0x9F ? s1 - 0x70 : s1 - 0xB0) * 2;
        unsigned j2;
        // A trail byte of 0x9F or more selects the even row of the pair. A smaller one selects the
        // odd row, so j1 drops by one. Example: 0x88 0x9F gives j1 = (0x88-0x70)*2 = 0x30 and j2 =
        // 0x9F-0x7E = 0x21, written as 0xB0 0xA1.
        if (s2 >= 0x9F) {
            j2 = s2 - 0x7E;
        } else {
            --j1;
            // Trail bytes from 0x80 up are offset one less, because 0x7F is not a trail byte.
            j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
        }
        out += char(j1 + 0x80);
        out += char(j2 + 0x80);
    }
    return out;
}

// Expected values are written as code page 932 bytes, because the readers give their strings in
// that encoding.
std::string Sjis(const char* utf8) { return base::cp932::FromUtf8(utf8); }

TEST(Ipadic, Names_Read_KeepsKanjiNamesWithHiraganaReadingsAtTheirLowestCost)
{
    // 佐藤 appears twice, with costs 3000 and 2500 in the fourth column. The reader keeps the lower
    // cost, and turns the katakana reading into hiragana.
    const std::string csv = EucJp("佐藤,1290,1290,3000,名詞,固有名詞,人名,姓,*,*,佐藤,サトウ,サトー\n"
                                  "佐藤,1290,1290,2500,名詞,固有名詞,人名,姓,*,*,佐藤,サトウ,サトー\n"
                                  "智子,1291,1291,7000,名詞,固有名詞,人名,名,*,*,智子,サトコ,サトコ\n"
                                  "めぐみ,1291,1291,7000,名詞,固有名詞,人名,名,*,*,めぐみ,メグミ,メグミ\n"
                                  "伊吹,1291,1291,7000,名詞,固有名詞,人名,名,*,*,伊吹,イブキー,イブキー\n"
                                  "山田,1293,1293,7000,名詞,固有名詞,地域,一般,*,*,山田,ヤマダ,ヤマダ\n");
    const std::vector<tools::TIpadicName> names = tools::ReadIpadicNames(csv);
    ASSERT_EQ(names.size(), 2u); // めぐみ: kana; 伊吹: ー; 山田: a place
    EXPECT_EQ(names[0].kind, TNameKind::Surname);
    EXPECT_EQ(names[0].kanji, Sjis("佐藤"));
    EXPECT_EQ(names[0].reading, Sjis("さとう"));
    EXPECT_EQ(names[0].cost, 2500);
    EXPECT_EQ(names[1].kanji, Sjis("智子"));
    // A line with too few fields is an error, not a line to skip.
    EXPECT_THROW(tools::ReadIpadicNames("a,b,c\n"), std::runtime_error);
}

TEST(Ipadic, Nouns_Read_GivesTheWrittenForms)
{
    const std::vector<std::string> words =
        tools::ReadIpadicWords(EucJp("菩提,1285,1285,5000,名詞,一般,*,*,*,*,菩提,ボダイ,ボダイ\n"
                                     "七五三,1285,1285,5000,名詞,一般,*,*,*,*,七五三,シチゴサン,シチゴサン\n"));
    // 七五三 comes second in the input but first in the result, so the reader gives its words in
    // order rather than as read.
    EXPECT_EQ(words, (std::vector<std::string>{Sjis("七五三"), Sjis("菩提")}));
}

TEST(Juman, RankedNames_Read_GiveEachHeadwordWithRankAndShare)
{
    // The share 0.00961 becomes 9610 per million. The headword list "(誠 1.1) 真琴" gives two names
    // with the same rank and reading. The kana-only めぐみ is recorded as skipped, in the form
    // "headword (reading)". The place name 鈴鹿 is neither kept nor counted as skipped.
    const std::string dic = "(名詞 (人名 ((読み すずき)(見出し語 鈴木)(意味情報 \"人名:日本:姓:1:0.00961\"))))\n"
                            "(名詞 (人名 ((読み まこと)(見出し語 (誠 1.1) 真琴)(意味情報 \"人名:日本:名:12:0.0011\"))))\n"
                            "(名詞 (人名 ((読み めぐみ)(見出し語 めぐみ)(意味情報 \"人名:日本:名:3:0.002\"))))\n"
                            "(名詞 (地名 ((読み すずか)(見出し語 鈴鹿)(意味情報 \"地名:日本:市\"))))\n";
    const tools::TJumanNames j = tools::ReadJumanRankedNames(dic);
    ASSERT_EQ(j.names.size(), 3u);
    EXPECT_EQ(j.names[0].kanji, Sjis("鈴木"));
    EXPECT_EQ(j.names[0].perMillion, 9610);
    EXPECT_EQ(j.names[1].kanji, Sjis("誠"));
    EXPECT_EQ(j.names[2].kanji, Sjis("真琴"));
    EXPECT_EQ(j.names[2].rank, 12);
    EXPECT_EQ(j.skipped, std::vector<std::string>{"めぐみ (めぐみ)"});
    // A rank that is not a number makes the whole read fail.
    EXPECT_THROW(tools::ReadJumanRankedNames("(名詞 (人名 ((読み あ)(見出し語 亜)(意味情報 \"人名:日本:名:x:0.1\"))))\n"),
                 std::runtime_error);
}

TEST(TEnamdict, Entries_Read_MergeTheTagsOfEveryLine)
{
    // The two 翔 lines share a key, so their tags are added together: f and s from one line, m from
    // the other. Tag p marks a name that is not a person's, and g gives a given name with no
    // gender.
    const std::string text = EucJp("翔 [しょう] /(f,s) Shou/\n"
                                   "翔 [しょう] /(m) Shou/\n"
                                   "猪苗代 [いなわしろ] /(p,s) Inawashiro/\n"
                                   "魯山人 [ろさんじん] /(g) Rosanjin/\n"
                                   "アキ [あき] /(f) Aki/\n"
                                   "東京 [とうきょう] /(u) Tokyo/\n");
    const tools::TEnamdict e = tools::ReadEnamdict(text);
    ASSERT_EQ(e.size(), 3u); // アキ: not kanji; 東京: no tag the tables use
    const tools::TEnamdictTags& sho = e.at({Sjis("翔"), Sjis("しょう")});
    EXPECT_TRUE(sho.male && sho.female && sho.surname && sho.given && !sho.notPerson);
    const tools::TEnamdictTags& place = e.at({Sjis("猪苗代"), Sjis("いなわしろ")});
    EXPECT_TRUE(place.surname && place.notPerson && !place.given);
    const tools::TEnamdictTags& pen = e.at({Sjis("魯山人"), Sjis("ろさんじん")});
    EXPECT_TRUE(pen.given && !pen.male && !pen.female);
}

TEST(TEnamdict, People_Read_GiveTheFullNamesOfParticularPeople)
{
    // Only the h line, a particular person's full name, is kept. The names come back as UTF-32
    // strings.
    const auto people = tools::ReadEnamdictPeople(EucJp("北大路魯山人 [きたおおじろさんじん] /(h) Kitaooji Rosanjin/\n"
                                                        "魯山人 [ろさんじん] /(g) Rosanjin/\n"));
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].first, U"北大路魯山人");
    EXPECT_EQ(people[0].second, U"きたおおじろさんじん"); // longer than a table's reading: kept here
}

// SKK's person names: 姓, 名, 人名 and 地名 tag a pair; any other word in the annotation (a wrestler,
// a variant spelling) leaves the candidate without person tags; a line with JIS X 0213 characters,
// which code page 932 does not hold where they sit, is left out whole.
TEST(TSkk, Entries_Read_TagPersonNamesAndLeaveOutParticularOnes)
{
    // The two raw bytes are added after EucJp, because EucJp goes through code page 932 and cannot
    // make them. The kept pairs are 佐藤, 智子, 知子, 愛知, 武蔵丸 and 渥美町.
    const std::string text = EucJp(";; okuri-nasi entries.\n"
                                   "さとう /佐藤;姓/\n"
                                   "ともこ /智子;名/知子;人名/\n"
                                   "あいち /愛知;人名&地名/\n"
                                   "むさしまる /武蔵丸;人名 力士姓名/\n"
                                   "あつみちょう /渥美町/\n"
                                   "あーと /アート;人名/\n") +
                             EucJp("ひろし /") + "\xF9\xA1" + EucJp(";名/博;名/\n");
    const tools::TSkk skk = tools::ReadSkk(text);
    ASSERT_EQ(skk.size(), 6u); // アート: not kanji; ひろし: a JIS X 0213 kanji on the line
    const tools::TSkkTags& sato = skk.at({Sjis("佐藤"), Sjis("さとう")});
    EXPECT_TRUE(sato.surname && !sato.given && !sato.person && !sato.other);
    EXPECT_TRUE(skk.at({Sjis("智子"), Sjis("ともこ")}).given);
    EXPECT_TRUE(skk.at({Sjis("知子"), Sjis("ともこ")}).person);
    const tools::TSkkTags& aichi = skk.at({Sjis("愛知"), Sjis("あいち")});
    EXPECT_TRUE(aichi.person && aichi.place);
    const tools::TSkkTags& wrestler = skk.at({Sjis("武蔵丸"), Sjis("むさしまる")});
    EXPECT_TRUE(wrestler.other && !wrestler.person && !wrestler.surname);
    // A candidate with no annotation is marked plain.
    EXPECT_TRUE(skk.at({Sjis("渥美町"), Sjis("あつみちょう")}).plain);
    // 博 is valid, but it shares its line with the JIS X 0213 character, so it is dropped along
    // with the rest of the line.
    EXPECT_EQ(skk.count({Sjis("博"), Sjis("ひろし")}), 0u);
}

TEST(TSkk, FullNames_Read_GivePeopleAndMarkStageNames)
{
    // Every line carries フルネーム. The 関取 and 元・横綱 annotations mark a stage name, while 俳優 does not.
    // The kana in 愛華みれ keeps it out.
    const auto people = tools::ReadSkkFullNames(EucJp("あおきかずひこ /青木和彦;フルネーム,俳優/\n"
                                                      "むさしまるこうよう /武蔵丸光洋;フルネーム,関取/\n"
                                                      "あいかみれ /愛華みれ;フルネーム,女優/\n"
                                                      "かしわどつよし /柏戸剛;フルネーム,元・横綱/\n"));
    ASSERT_EQ(people.size(), 3u); // 愛華みれ: not kanji
    EXPECT_EQ(people[0].kanji, U"青木和彦");
    EXPECT_EQ(people[0].reading, U"あおきかずひこ");
    EXPECT_FALSE(people[0].stage);
    EXPECT_TRUE(people[1].stage) << "a wrestler";
    EXPECT_TRUE(people[2].stage) << "a former yokozuna";
}

// KANJIDIC's readings spell a name's reading, with voicing, っ and 々; nanori (after T1) count as
// native readings, radical names (after T2) not at all.
TEST(TKanjidic, Readings_Spell_NamesTheWayParentsReadThem)
{
    // Katakana are on readings and hiragana are kun readings. A dot ends the stem a name may use,
    // so かけ.る gives かけ. T1 starts nanori, and T2 starts radical names.
    const tools::TKanjidic k = tools::ReadKanjidic(EucJp(
        "# KANJIDIC\n"
        "陽 4D5B U967d B170 G3 ヨウ ひ T1 あき はる {sunshine}\n"
        "菜 3A5A U83dc B140 G4 サイ な {vegetable}\n"
        "翔 3E46 U7fd4 B124 ショウ かけ.る と.ぶ {soar}\n"
        "太 4240 U592a B37 G2 タイ タ ふと.い {plump}\n"
        "一 306C U4e00 B1 G1 イチ イツ ひと- {one}\n"
        "心 3F34 U5fc3 B61 G2 シン こころ T2 りっしんべん {heart}\n"
        "々 2139 U3005 {repeat}\n"
        "佐 3A34 U4f50 B9 G4 サ T1 すけ {assistant}\n"
        "久 3557 U4e45 B4 G5 キュウ ク ひさ.しい {long time}\n"
        "作 3A6E U4f5c B9 G2 サク サ つく.る {make}\n"));
    // Some traced cases. はると is はる (nanori) plus the stem と. しょうた uses only on readings, so it is
    // not native. いった comes from イチ ending in っ. ひさびさ is ひさ followed by 々 read voiced. 魯 is not in
    // the dictionary, so it cannot be spelled.
    const struct {
        const char* kanji;
        const char* reading;
        bool spelled, native;
    } cases[] = {
        {"陽菜", "ひな", true, true},       {"陽菜", "はるな", true, true},   {"陽翔", "はると", true, true},
        {"翔太", "しょうた", true, false},  {"一太", "いった", true, false},   {"佐久", "さく", true, false},
        {"久作", "きゅうさく", true, false}, {"久々", "ひさびさ", true, true}, {"陽菜", "ひまり", false, false},
        {"心", "りっしんべん", false, false}, {"翔", "かけ", true, true},      {"魯", "ろ", false, false},
    };
    for (const auto& c : cases) {
        const tools::TSpelling s = tools::SpellReading(k, c.kanji, c.reading);
        EXPECT_EQ(s.spelled, c.spelled) << c.kanji << " " << c.reading;
        EXPECT_EQ(s.nativeUsed, c.native) << c.kanji << " " << c.reading;
    }
}

TEST(Gimei, Names_Read_GiveTheThreeListsInOrderOnce)
{
    // Only kanji and hiragana are read. ジョー is dropped as not kanji, and the second identical 陽菜
    // is dropped as a duplicate.
    const std::string js =
        "var firstNames = { male: [{ kanji: \"蓮\", hiragana: \"れん\", katakana: \"レン\", romaji: \"Ren\" }, "
        "{ kanji: \"ジョー\", hiragana: \"じょー\", katakana: \"ジョー\", romaji: \"Jo\" }], "
        "female: [{ kanji: \"陽菜\", hiragana: \"ひな\", katakana: \"ヒナ\", romaji: \"Hina\" }, "
        "{ kanji: \"陽菜\", hiragana: \"ひな\", katakana: \"ヒナ\", romaji: \"Hina\" }] };\n"
        "var lastNames = [{ kanji: \"佐藤\", hiragana: \"さとう\", katakana: \"サトウ\", romaji: \"Satou\" }];\n";
    const tools::TGimeiNames g = tools::ReadGimeiNames(js);
    using TPairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(g.male, (TPairs{{Sjis("蓮"), Sjis("れん")}}));
    EXPECT_EQ(g.female, (TPairs{{Sjis("陽菜"), Sjis("ひな")}}));
    EXPECT_EQ(g.last, (TPairs{{Sjis("佐藤"), Sjis("さとう")}}));
    // A source without firstNames is an error.
    EXPECT_THROW(tools::ReadGimeiNames("var lastNames = [];"), std::runtime_error);
}

TEST(NameList, Lines_Read_CheckNamesReadingsAndGenders)
{
    // The first line is a header and is not read. Each following line gives the name, reading,
    // gender and era, separated by tabs. 両 is an accepted gender.
    const std::vector<tools::TListedName> names =
        tools::ReadNameList("名\t名よみ\t性別\t世代\n蓮\tれん\t男\t1990-\n薫\tかおる\t両\t1930-1959\n", TNameKind::GivenName);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].gender, Sjis("両"));
    EXPECT_EQ(names[1].era, "1930-1959");
    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"蓮\n", "line 2: a name and its reading"},
        {"蓮\tレン\t男\n", "line 2: not a kanji name"},
        {"蓮\tれん\t男性\n", "line 2: the gender"},
        {"蓮\tれん\t男\n蓮\tはす\t男\n", "line 3: the name is listed twice"},
    };
    for (const auto& b : bad) {
        try {
            tools::ReadNameList(std::string("h\n") + b.line, TNameKind::GivenName);
            ADD_FAILURE() << b.line << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(b.error, 0), 0u) << e.what();
        }
    }
}

// Our review names a pair and its reason, from the reasons of its kind; the same name with another
// reading is another entry (国頭 くにとう goes, くにかみ may stay).
TEST(ReviewList, Lines_Read_CheckNamesReadingsAndReasons)
{
    // 国頭 appears twice with different readings, and both entries are kept.
    const std::vector<tools::TReviewedName> names = tools::ReadReviewList(
        "姓\t姓よみ\t理由\n水玉\tみずたま\tword\n国頭\tくにとう\treading\n国頭\tくにかみ\tpairing\n", TNameKind::Surname);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].kanji, Sjis("水玉"));
    EXPECT_EQ(names[1].reading, Sjis("くにとう"));
    EXPECT_EQ(names[2].reason, "pairing");
    // spelling is a reason for given names. The bad cases show that pairing is accepted only for
    // surnames.
    EXPECT_EQ(tools::ReadReviewList("名\t名よみ\t理由\n禾\tひいず\tspelling\n", TNameKind::GivenName).size(), 1u);
    const struct {
        TNameKind kind;
        const char* line;
        const char* error;
    } bad[] = {
        {TNameKind::Surname, "水玉\tみずたま\n", "line 2: the reason"},
        {TNameKind::Surname, "水玉\tみずたま\tmadeup\n", "line 2: the reason"},
        {TNameKind::GivenName, "禾\tひいず\tpairing\n", "line 2: the reason"},
        {TNameKind::Surname, "水玉\tミズタマ\tword\n", "line 2: not a kanji name"},
        {TNameKind::Surname, "水玉\tみずたま\tword\n水玉\tみずたま\tplace\n", "line 3: the name and reading are listed twice"},
    };
    for (const auto& b : bad) {
        try {
            tools::ReadReviewList(std::string("h\n") + b.line, b.kind);
            ADD_FAILURE() << b.line << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(b.error, 0), 0u) << e.what();
        }
    }
}

// The model of shares by rank: 佐藤 about 1.5 %, falling as published rankings do.
TEST(TNameTables, Shares_AtRank_FollowTheModel)
{
    // 15000 per million is 1.5 % at rank 1. Between rank 100 and rank 1000 the share falls about
    // tenfold, from 1134 to 121.
    EXPECT_EQ(tools::PerMillionAtRank(1), 15000);
    EXPECT_EQ(tools::PerMillionAtRank(10), 7105);
    EXPECT_EQ(tools::PerMillionAtRank(100), 1134);
    EXPECT_EQ(tools::PerMillionAtRank(1000), 121);
}

} // namespace
