#pragma once

// The disguises the folded comparison must see through, one row per kind: each is missed by the
// exact comparison and caught by the folded one, with the keyword that was disguised. The engine
// tests check every row; the manual-page corpus tool (bench/corpus_matcher.cpp) checks them again
// beside its count of innocent lines caught.

#include <QString>

#include <vector>

namespace sorvane::testsupport {

struct Disguise
{
    const char *kind;
    QString keyword;
    QString linkText;
};

inline const std::vector<Disguise> &Disguises()
{
    static const std::vector<Disguise> table = {
        {"full-width letters", QStringLiteral("vip会员"), QStringLiteral("免费领取ｖｉｐ会员")},
        {"capitals", QStringLiteral("vip会员"), QStringLiteral("免费领取VIP会员")},
        {"zero-width characters", QStringLiteral("vip会员"),
         QStringLiteral("v\u200Bi\u200Dp会\u2060员\uFEFF")},
        {"symbols between", QStringLiteral("加微信"), QStringLiteral("速来加★微★信")},
        {"full-width punctuation between", QStringLiteral("加微信"), QStringLiteral("加，微。信")},
        {"emoji between", QStringLiteral("加微信"), QStringLiteral("加🔥微🔥信")},
        {"traditional characters", QStringLiteral("会员"), QStringLiteral("免費領取會員")},
        {"Cyrillic look-alikes", QStringLiteral("vip会员"), QStringLiteral("vір会员")},
        {"Cyrillic capitals", QStringLiteral("bot"), QStringLiteral("ВОТ出售")},
        {"Greek look-alikes", QStringLiteral("vip会员"), QStringLiteral("νιρ会员")},
        {"combining marks", QStringLiteral("vip会员"), QStringLiteral("v̶i̶p̶会员")},
        {"circled digits", QStringLiteral("qq12345"), QStringLiteral("加qq①②③④⑤")},
        {"dingbat digits", QStringLiteral("qq12345"), QStringLiteral("加qq❶❷❸❹❺")},
        {"mathematical letters", QStringLiteral("vip会员"), QStringLiteral("𝐯𝐢𝐩会员")},
        {"all at once", QStringLiteral("vip会员"), QStringLiteral("Ｖ\u200BＩ★р會員")},
        {"keyword written disguised", QStringLiteral("ＶＩＰ 會員"), QStringLiteral("免费vip会员")},
        {"clause marks in every gap", QStringLiteral("加微信"), QStringLiteral("加，微，信")},
        {"ASCII clause marks in every gap", QStringLiteral("加微信"), QStringLiteral("加,\u3000微.\u3000信")},
        {"Latin word spelt with dots", QStringLiteral("vip"), QStringLiteral("V.I.P会员")},
        {"full-width capitals", QStringLiteral("vip"), QStringLiteral("ＶＩＰ会员")},
        {"capitals before digits", QStringLiteral("qq"), QStringLiteral("加QQ123456")},
        {"Hangul fillers between", QStringLiteral("加微信"), QStringLiteral("加\u3164微\u115F信")},
        {"half-width filler and braille blank", QStringLiteral("vip会员"),
         QStringLiteral("v\uFFA0i\u2800p会员")},
    };
    return table;
}

} // namespace sorvane::testsupport
