/*
 * Holds two read-only tables, each built on the first call of its function and shared by later
 * callers. In the first, a title must be recognised as its keyword and explained in the words
 * given; in the second, a title must be let through. The two are meant to be read together, since
 * many keywords stand in both with titles that differ by a single replaced character. Loosening
 * the sound rules shows up in the second table, tightening them in the first.
 */
#pragma once

// Disguises by sound of common spam words, and innocent titles that sound like them in part. Each
// disguise is missed by the exact and the folded comparisons and caught by sound; each innocent
// title is caught by none. Written from how Chinese spam is described in public (homophones, pinyin,
// initials, V for 微), not taken from any word list. The engine tests check every row; the
// manual-page corpus tool (bench/corpus_matcher.cpp) counts them beside its innocent lines.

#include <QString>

#include <vector>

namespace sorvane::testsupport {

// A disguise with the explanation expected for it. The same keyword and the same kind return in
// many rows, so neither is enough to tell one row from another; the link text is.
struct SoundAlike
{
    // A label for the reader of the table; several rows share one, such as «same reading».
    const char *kind;
    QString keyword;
    QString linkText;
    // The piece is written as folded, without marks or symbols: «加 WEI 信» shows as 加wei信 and
    // «加★薇★信» as 加薇信. After the full-width colon comes what stood in the text, an arrow, and the
    // characters of the keyword it was read as. vx→微信 shows that one change can cover two
    // characters.
    QString why; // what the rule tester shows: the piece matched, then each change
};

// The table is a static local of an inline function, so all source files that include the header
// share one copy. C++ initialises it once, even when several threads make the first call together,
// and the returned reference stays good until the statics are destroyed at exit.
inline const std::vector<SoundAlike> &SoundAlikes()
{
    // Each row has one changed stretch and keeps at least one character of the keyword. Where
    // ideographs are replaced by other ideographs, a single one changes; two at once are replaced
    // only by Latin letters, as in weixin, vx or fp. The two-character keywords, such as 发票 and
    // 赌博, are disguised here by pinyin alone, because another ideograph with a like sound makes
    // ordinary words: see 读博 in the second table. A new row that breaks this pattern asks for a
    // different rule, not just for more data.
    static const std::vector<SoundAlike> table = {
        {"same reading, same tone", QStringLiteral("加微信"), QStringLiteral("有意者加薇信详谈"),
         QStringLiteral("加薇信：薇→微")},
        {"same reading, same tone", QStringLiteral("加微信"), QStringLiteral("加威信领红包"),
         QStringLiteral("加威信：威→微")},
        {"same reading, other tone", QStringLiteral("加微信"), QStringLiteral("速度加维信"),
         QStringLiteral("加维信：维→微")},
        {"same reading, other tone", QStringLiteral("加微信"), QStringLiteral("加微新了解"),
         QStringLiteral("加微新：新→信")},
        {"pinyin of two characters", QStringLiteral("加微信"), QStringLiteral("加weixin送资料"),
         QStringLiteral("加weixin：weixin→微信")},
        {"pinyin of one character", QStringLiteral("加微信"), QStringLiteral("jia微信拉你进群"),
         QStringLiteral("jia微信：jia→加")},
        {"pinyin of one character", QStringLiteral("加微信"), QStringLiteral("加微xin有惊喜"),
         QStringLiteral("加微xin：xin→信")},
        {"pinyin with capitals and spaces", QStringLiteral("加微信"), QStringLiteral("加 WEI 信"),
         QStringLiteral("加wei信：wei→微")},
        {"V read as wei", QStringLiteral("加微信"), QStringLiteral("兼职日结加V信"),
         QStringLiteral("加v信：v→微")},
        {"V and an initial", QStringLiteral("加微信"), QStringLiteral("加vx看简介"),
         QStringLiteral("加vx：vx→微信")},
        {"initials", QStringLiteral("加微信"), QStringLiteral("资源多多加wx"),
         QStringLiteral("加wx：wx→微信")},
        {"full-width initials", QStringLiteral("加微信"), QStringLiteral("加ＷＸ"),
         QStringLiteral("加wx：wx→微信")},
        {"replaced and symbols between", QStringLiteral("加微信"), QStringLiteral("加★薇★信"),
         QStringLiteral("加薇信：薇→微")},
        {"traditional and replaced", QStringLiteral("加微信"), QStringLiteral("加薇信號"),
         QStringLiteral("加薇信：薇→微")},
        {"same reading", QStringLiteral("加我微信"), QStringLiteral("加我薇信"),
         QStringLiteral("加我薇信：薇→微")},
        {"V and an initial", QStringLiteral("加我微信"), QStringLiteral("看这里加我vx"),
         QStringLiteral("加我vx：vx→微信")},
        {"same reading", QStringLiteral("微信号"), QStringLiteral("我的薇信号在简介"),
         QStringLiteral("薇信号：薇→微")},
        {"pinyin of one character", QStringLiteral("微信号"), QStringLiteral("微xin号私聊"),
         QStringLiteral("微xin号：xin→信")},
        {"same reading", QStringLiteral("代开发票"), QStringLiteral("岱开发票正规"),
         QStringLiteral("岱开发票：岱→代")},
        {"same reading", QStringLiteral("代开发票"), QStringLiteral("代开发漂"),
         QStringLiteral("代开发漂：漂→票")},
        {"same reading", QStringLiteral("代开发票"), QStringLiteral("带开发票各行业"),
         QStringLiteral("带开发票：带→代")},
        {"pinyin of one character", QStringLiteral("代开发票"), QStringLiteral("代kai发票"),
         QStringLiteral("代kai发票：kai→开")},
        {"pinyin of one character", QStringLiteral("代开发票"), QStringLiteral("代开发piao联系"),
         QStringLiteral("代开发piao：piao→票")},
        {"initials", QStringLiteral("代开发票"), QStringLiteral("代开fp"), QStringLiteral("代开fp：fp→发票")},
        {"same reading", QStringLiteral("vip会员"), QStringLiteral("vip会圆免费送"),
         QStringLiteral("vip会圆：圆→员")},
        {"same reading, capitals", QStringLiteral("vip会员"), QStringLiteral("VIP惠员"),
         QStringLiteral("vip惠员：惠→会")},
        {"pinyin of one character", QStringLiteral("vip会员"), QStringLiteral("vip会yuan"),
         QStringLiteral("vip会yuan：yuan→员")},
        {"pinyin of one character", QStringLiteral("发票"), QStringLiteral("fa票代开"),
         QStringLiteral("fa票：fa→发")},
        {"pinyin of one character", QStringLiteral("发票"), QStringLiteral("正规发piao"),
         QStringLiteral("发piao：piao→票")},
        {"pinyin of one character", QStringLiteral("赌博"), QStringLiteral("线上du博平台"),
         QStringLiteral("du博：du→赌")},
        {"pinyin of one character", QStringLiteral("刷单"), QStringLiteral("shua单日结"),
         QStringLiteral("shua单：shua→刷")},
        {"pinyin of one character", QStringLiteral("套现"), QStringLiteral("信用卡套xian"),
         QStringLiteral("套xian：xian→现")},
        {"pinyin of one character", QStringLiteral("代孕"), QStringLiteral("dai孕包成功"),
         QStringLiteral("dai孕：dai→代")},
        {"same reading", QStringLiteral("六合彩"), QStringLiteral("六和彩开奖"),
         QStringLiteral("六和彩：和→合")},
        {"same reading", QStringLiteral("六合彩"), QStringLiteral("陆合彩资料"),
         QStringLiteral("陆合彩：陆→六")},
        {"pinyin of one character", QStringLiteral("六合彩"), QStringLiteral("六合cai内幕"),
         QStringLiteral("六合cai：cai→彩")},
        {"same reading", QStringLiteral("时时彩"), QStringLiteral("时时采计划"),
         QStringLiteral("时时采：采→彩")},
        {"same reading", QStringLiteral("百家乐"), QStringLiteral("柏家乐官网"),
         QStringLiteral("柏家乐：柏→百")},
        {"pinyin of one character", QStringLiteral("百家乐"), QStringLiteral("百jia乐"),
         QStringLiteral("百jia乐：jia→家")},
        {"same reading", QStringLiteral("免费领取"), QStringLiteral("免废领取"),
         QStringLiteral("免废领取：废→费")},
        {"initials", QStringLiteral("免费领取"), QStringLiteral("mf领取皮肤"),
         QStringLiteral("mf领取：mf→免费")},
        {"pinyin of two characters", QStringLiteral("免费领取"), QStringLiteral("免费lingqu"),
         QStringLiteral("免费lingqu：lingqu→领取")},
        {"same reading", QStringLiteral("点击领取"), QStringLiteral("点鸡领取"),
         QStringLiteral("点鸡领取：鸡→击")},
        {"same reading", QStringLiteral("代写论文"), QStringLiteral("代写论闻"),
         QStringLiteral("代写论闻：闻→文")},
        {"pinyin of one character", QStringLiteral("代写论文"), QStringLiteral("dai写论文"),
         QStringLiteral("dai写论文：dai→代")},
        {"same reading", QStringLiteral("上门服务"), QStringLiteral("上门福务"),
         QStringLiteral("上门福务：福→服")},
        {"same reading", QStringLiteral("一夜情"), QStringLiteral("一夜晴"), QStringLiteral("一夜晴：晴→情")},
        {"pinyin of one character", QStringLiteral("一夜情"), QStringLiteral("yi夜情"),
         QStringLiteral("yi夜情：yi→一")},
    };
    return table;
}

// A title that must pass, set against the keyword it comes close to.
struct SoundInnocent
{
    // Unlike the member of the same name in SoundAlike, this is a label giving the reason the
    // title is let through, not a text the matcher is expected to produce.
    const char *why;
    QString keyword;
    QString linkText;
};

// Titles an honest post could have, each sounding like a spam word in part.
inline const std::vector<SoundInnocent> &SoundInnocents()
{
    // Several rows are near twins of a disguise above. «时时采计划» changes one character of 时时彩 and is
    // caught, while «实时采集数据» changes two of three and passes. «免费lingqu» is caught, but 另娶, with
    // the same sounds in ideographs, is two of four replaced. «加weixing卫星» begins like 加weixin, so
    // a Latin word has to be read whole and not by its first letters. «参加，薇信» would hold 加薇信 if
    // the comma were dropped, so the clause break must still count when comparing by sound.
    static const std::vector<SoundInnocent> table = {
        {"every character replaced", QStringLiteral("加微信"), QStringLiteral("佳薇新品上市")},
        {"every character replaced", QStringLiteral("加微信"), QStringLiteral("嘉伟心得分享")},
        {"two of three replaced", QStringLiteral("加微信"), QStringLiteral("家伟信息科技招聘")},
        {"two of three replaced", QStringLiteral("加微信"), QStringLiteral("佳味新开的店")},
        {"one of two replaced", QStringLiteral("赌博"), QStringLiteral("读博三年的感受")},
        {"one of two replaced", QStringLiteral("赌博"), QStringLiteral("独步天下")},
        {"one of two replaced", QStringLiteral("代孕"), QStringLiteral("备孕待孕经验交流")},
        {"one of two replaced", QStringLiteral("发票"), QStringLiteral("头发飘逸的秘诀")},
        {"one of two replaced", QStringLiteral("刷单"), QStringLiteral("刷蛋液的刷子")},
        {"one of two replaced", QStringLiteral("兼职"), QStringLiteral("简直太好看了")},
        {"one of two replaced", QStringLiteral("贷款"), QStringLiteral("带款式图片")},
        {"one of two replaced", QStringLiteral("成人"), QStringLiteral("诚人之美")},
        {"one of two replaced", QStringLiteral("色情"), QStringLiteral("瑟情绪")},
        {"two of four replaced", QStringLiteral("代开发票"), QStringLiteral("待开发漂流线路")},
        {"two of three replaced", QStringLiteral("时时彩"), QStringLiteral("实时采集数据")},
        {"nothing kept", QStringLiteral("时时彩"), QStringLiteral("试试菜谱")},
        {"two of three replaced", QStringLiteral("百家乐"), QStringLiteral("佰佳乐超市")},
        {"two of four replaced", QStringLiteral("免费领取"), QStringLiteral("免费另娶")},
        {"two of four replaced", QStringLiteral("上门服务"), QStringLiteral("上们福屋")},
        {"pinyin of another word", QStringLiteral("加微信"), QStringLiteral("加weixing卫星")},
        {"an English word", QStringLiteral("发票"), QStringLiteral("发paper心得")},
        {"a clause break between", QStringLiteral("加微信"), QStringLiteral("参加，薇信")},
        {"a long English word", QStringLiteral("免费领取"), QStringLiteral("免费linguistics")},
        {"one of two replaced", QStringLiteral("网赚"), QStringLiteral("往赚钱的方向")},
    };
    return table;
}

} // namespace sorvane::testsupport
