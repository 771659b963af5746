/*
 * Checks the text fold against a table of worked examples, then checks its fast paths against
 * slower references. Fold and FoldInto must give what FoldStepByStep gives, over every BMP unit
 * between chosen neighbours and over random texts, and ToSimplified must give what OpenCC's own
 * converter gives. Most tests share one folder that loads the default OpenCC configuration. The
 * last two build folders on a missing and a damaged configuration, where the Chinese step drops
 * out and the rest of the fold goes on.
 */
#include "engine/TextFolder.h"
#include "RandomText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <opencc/Config.hpp>
#include <opencc/Conversion.hpp>
#include <opencc/ConversionChain.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Dict.hpp>
#include <opencc/DictEntry.hpp>
#include <opencc/Lexicon.hpp>

#include <memory>
#include <string>

namespace sorvane {
namespace {

// Built on first use and held by the static pointer, so the reference stays good for the rest of
// the run and the tests don't load the dictionaries again.
const TextFolder &Folder()
{
    static const std::shared_ptr<const TextFolder> folder = TextFolder::Shared();
    return *folder;
}

// The expected fold written with an ASCII space for each word edge.
QString Marked(const char *folded)
{
    // Every space is replaced, so a row can't expect a real one; the fold drops spaces anyway. "
    // vip 123" thus means edge, vip, edge, 123.
    return QString::fromUtf8(folded).replace(u' ', QChar(TextFolder::WordEdge));
}

struct FoldCase
{
    const char *what;
    QString text;
    QString folded;
};

// One row per step, in the order the steps run.
TEST(TextFolder, EachStep)
{
    // Word edges enclose a run of Latin letters, at the start and end of the text too, while
    // digits and other scripts get none: "д om ". A clause mark survives only between two
    // ideographs, so in "vip，会员，1，2" all three go, the second because a digit follows it.
    const FoldCase cases[] = {
        {"full-width letters and digits", QStringLiteral("ＶＩＰ１２３"), Marked(" vip 123")},
        {"circled digits", QStringLiteral("①②⑩"), QStringLiteral("1210")},
        {"dingbat circled digits, which NFKC keeps", QStringLiteral("❶➋⓷"), QStringLiteral("123")},
        {"mathematical letters", QStringLiteral("𝐯𝐢𝐩"), Marked(" vip ")},
        {"ligature", QStringLiteral("ﬁ"), Marked(" fi ")},
        {"capitals, sharp s", QStringLiteral("VIP Straße"), Marked(" vipstrasse ")},
        {"traditional characters", QStringLiteral("會員領取"), QStringLiteral("会员领取")},
        {"traditional phrase", QStringLiteral("乾燥的頭髮"), QStringLiteral("干燥的头发")},
        {"Cyrillic look-alikes", QStringLiteral("vір"), Marked(" vip ")},
        {"Cyrillic capitals that look Latin", QStringLiteral("ВОТ"), Marked(" bot ")},
        {"Greek look-alikes", QStringLiteral("νιρ"), Marked(" vip ")},
        {"other Cyrillic letters stay", QStringLiteral("дом"), Marked("д om ")},
        {"combining marks", QStringLiteral("v̶i̶p̶"), Marked(" vip ")},
        {"combining mark on a letter NFKC composes", QStringLiteral("cafe\u0301"), Marked(" café ")},
        {"zero-width and format characters", QStringLiteral("v\u200Bi\u200Cp\u200D会\u2060员\uFEFF\u00AD"),
         Marked(" vip 会员")},
        {"spaces, punctuation, symbols, emoji", QStringLiteral("加 ★微-信！🔥，。"), QStringLiteral("加微信")},
        {"kana and hangul stay", QStringLiteral("カタカナ 한국어"), QStringLiteral("カタカナ한국어")},
        {"half-width kana become full-width", QStringLiteral("ｶﾀｶﾅ"), QStringLiteral("カタカナ")},
        {"CJK look-alikes of kana stay apart", QStringLiteral("工口一"), QStringLiteral("工口一")},
        {"lone surrogate halves go", QString(QChar(0xD83D)) + QStringLiteral("a") + QChar(0xDE00),
         Marked(" a ")},
        {"invisible letters and the braille blank",
         QStringLiteral("加\u3164微\u115F信\u1160群\uFFA0号\u2800码"), QStringLiteral("加微信群号码")},
        {"Latin words set apart", QStringLiteral("加QQ123456进vip群"), Marked("加 qq 123456进 vip 群")},
        {"a Latin word split by noise is one word", QStringLiteral("v.i.p会员, A VERY good day"),
         Marked(" vip 会员 averygoodday ")},
        {"clause end between ideographs", QStringLiteral("他说要出发，票还没买。好"),
         QStringLiteral("他说要出发，票还没买，好")},
        {"every clause mark", QStringLiteral("一、二。三！四？五；六：七｡八､九"),
         QStringLiteral("一，二，三，四，五，六，七，八，九")},
        {"ASCII clause marks need a space after them", QStringLiteral("一, 二. 三,四.五! 六"),
         QStringLiteral("一，二，三四五，六")},
        {"a clause mark beside no ideograph is noise", QStringLiteral("vip，会员，1，2"),
         Marked(" vip 会员12")},
        {"other punctuation between ideographs is noise", QStringLiteral("发-票★成·人"),
         QStringLiteral("发票成人")},
        {"empty", QString(), QString()},
    };
    for (const FoldCase &c : cases) {
        // The checks below don't stop the test, so the trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Folder().Fold(c.text), c.folded);
        // Both folds are held to the written result, since comparing them only with each other
        // would miss a mistake they share.
        EXPECT_EQ(Folder().FoldStepByStep(c.text), c.folded);
        // Folded text folds to itself.
        EXPECT_EQ(Folder().Fold(c.folded), c.folded);
    }
}

// Fold takes a per-character shortcut for everyday text; the step-by-step fold is the reference.
// Every BMP character is tried between neighbours it might combine or convert with.
TEST(TextFolder, ShortcutAgreesForEveryCharacter)
{
    // The neighbours are picked to react: 乾 and 燥 form a phrase once a dropped unit leaves them
    // side by side, U+0301 composes with a letter before it, and the jamo U+1100 and U+1161
    // compose into a hangul syllable.
    const QString left[] = {QStringLiteral("a"), QStringLiteral("乾"), QString(QChar(0x1100))};
    const QString right[] = {QStringLiteral("燥"), QString(QChar(0x0301)), QString(QChar(0x1161))};
    int failures = 0;
    // The counter is an int because a char16_t would wrap to 0 after 0xFFFF and never end the
    // loop. The failure limit is looked at once per unit, after its nine combinations, so up to 18
    // failures can be listed.
    for (int u = 0; u < 0x10000 && failures < 10; ++u) {
        // No neighbour is a surrogate, so the units from U+D800 to U+DFFF are tried as lone
        // halves.
        const QString unit{QChar(char16_t(u))};
        for (const QString &l : left) {
            for (const QString &r : right) {
                const QString text = l + unit + r;
                const QString expected = Folder().FoldStepByStep(text);
                if (Folder().Fold(text) != expected) {
                    ADD_FAILURE() << "U+" << QString::number(u, 16).toStdString() << ": "
                                  << Folder().Fold(text).toStdString() << " != " << expected.toStdString();
                    ++failures;
                }
            }
        }
    }
}

TEST(TextFolder, ShortcutAgreesOnRandomTexts)
{
    testsupport::RandomText random(2718);
    // Pieces whose fold depends on what stands beside them or changes the length: ß becomes ss, ㎏
    // becomes kg, and U+200B vanishes and joins its neighbours.
    const QStringList extra = {QStringLiteral("會"),   QStringLiteral("乾燥"), QStringLiteral("么麼"),
                               QString(QChar(0x0301)), QString(QChar(0x0336)), QStringLiteral("ｖ"),
                               QStringLiteral("①"),    QStringLiteral("ß"),    QStringLiteral("ǰ"),
                               QStringLiteral("р"),    QStringLiteral("㎏"),   QString(QChar(0x200B))};
    // Declared outside the loop so that FoldInto finds the previous draw's text in out and has to
    // replace it, not append to it.
    QString out;
    QString plain;
    for (int draw = 0; draw < 20000; ++draw) {
        QString text;
        for (std::size_t n = random.Below(12); n > 0; --n)
            text += random.Chance(0.3) ? extra[qsizetype(random.Below(std::size_t(extra.size())))]
                                       : random.Piece();
        Folder().FoldInto(text, out);
        ASSERT_EQ(out, Folder().FoldStepByStep(text)) << text.toStdString();
        // Into storage left over from a longer or a shorter text before.
        TextFolder::WithoutMarksInto(out, plain);
        ASSERT_EQ(plain, TextFolder::WithoutMarks(out)) << text.toStdString();
        // Needed beside the comparison above, which would still pass if both functions left the
        // same mark in.
        ASSERT_FALSE(plain.contains(QChar(TextFolder::WordEdge))
                     || plain.contains(QChar(TextFolder::ClauseBreak)));
    }
}

// The shortcut past OpenCC's segmentation must give what OpenCC gives, phrases included.
TEST(TextFolder, ChineseStepIsOpenCCs)
{
    // Without a loaded configuration there is nothing to compare, so the test stops here and
    // prints the folder's reason.
    ASSERT_TRUE(Folder().ConvertsChinese()) << Folder().ChineseProblem().toStdString();
    opencc::Config config;
    // A second converter, built straight from the same configuration file, serves as the
    // reference.
    const opencc::ConverterPtr converter =
        config.NewFromFile(QFile::encodeName(TextFolder::DefaultChineseConfig()).toStdString());

    // Gathers the source side of every dictionary in the conversion chain, phrases as well as
    // single characters.
    QStringList keys;
    for (const opencc::ConversionPtr &conversion : converter->GetConversionChain()->GetConversions()) {
        // The local pointer keeps the lexicon alive while the loop below walks its entries.
        const opencc::LexiconPtr lexicon = conversion->GetDict()->GetLexicon();
        for (const auto &entry : *lexicon)
            keys << QString::fromStdString(entry->Key());
    }
    // The draws below index into keys, so an empty list must stop the test; a very short one would
    // prove little.
    ASSERT_GT(keys.size(), 1000);

    const QStringList simplified = {QStringLiteral("会员"), QStringLiteral("的"), QStringLiteral("么"),
                                    QStringLiteral("vip"), QStringLiteral("干")};
    testsupport::RandomText random(1618);
    for (int draw = 0; draw < 5000; ++draw) {
        QString text;
        for (std::size_t n = 1 + random.Below(6); n > 0; --n) {
            // Keys joined end to end can form new phrases across the joint, which is where a wrong
            // segmentation would show. The simplified pieces mix in text that is not taken from
            // the dictionaries.
            text += random.Chance(0.7) ? keys[qsizetype(random.Below(std::size_t(keys.size())))]
                                       : simplified[qsizetype(random.Below(std::size_t(simplified.size())))];
        }
        const QString expected = QString::fromStdString(converter->Convert(text.toStdString()));
        ASSERT_EQ(Folder().ToSimplified(text), expected) << text.toStdString();
    }
}

TEST(TextFolder, WithoutOpenCCTheOtherStepsStillWork)
{
    const QString missing = QStringLiteral("/nonexistent/opencc/t2s.json");
    const TextFolder folder(missing);
    EXPECT_FALSE(folder.ConvertsChinese());
    // The message has to name the path, so that a user can tell which file failed to load.
    EXPECT_TRUE(folder.ChineseProblem().contains(missing)) << folder.ChineseProblem().toStdString();
    // Width, case, the space and the star are still handled, but 會員 stays traditional.
    EXPECT_EQ(folder.Fold(QStringLiteral("ＶＩＰ會員 ★")), Marked(" vip 會員"));
    // The failure belongs to the folder that met it and must not show up in the shared one.
    EXPECT_TRUE(Folder().ChineseProblem().isEmpty());
}

TEST(TextFolder, DamagedConfigurationIsNoCrash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t2s.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The JSON breaks off where the file name should follow, so the file exists and opens but
    // can't be parsed.
    file.write("{\"name\": \"broken\", \"conversion_chain\": [{\"dict\": {\"type\": \"ocd2\", \"file\": ");
    // Closing flushes the buffered bytes; the folder might otherwise read an empty file, which is
    // a different case.
    file.close();
    const TextFolder folder(path);
    EXPECT_FALSE(folder.ConvertsChinese());
    EXPECT_FALSE(folder.ChineseProblem().isEmpty());
    EXPECT_EQ(folder.Fold(QStringLiteral("Ｖ會")), Marked(" v 會"));
}

} // namespace
} // namespace sorvane
