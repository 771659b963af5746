#pragma once

// Folds a text the way disguised spellings are seen through: NFKC, case folding, traditional to
// simplified, Latin look-alikes, letters and digits only, with marks where Latin words begin and
// end and where a clause ends between two ideographs.

#include <QString>
#include <QStringView>

#include <memory>

namespace sorvane {

// Folds a text for the disguised comparison, in this order: NFKC, case folding, traditional
// Chinese to simplified (OpenCC's t2s), Cyrillic and Greek letters that ICU's confusable data
// takes for Latin ones become those Latin letters, and every character that is neither a letter
// nor a digit goes (combining marks, spaces, punctuation, symbols, emoji, format characters).
// Other numbers (dingbat circled digits that NFKC leaves alone) become their decimal value.
// Invisible letters and symbols (Hangul fillers, the braille blank) go like zero-width characters.
//
// Two marks are then set among the letters and digits, so that a folded keyword found in a folded
// text is found there as a whole word:
// - WordEdge before and after every run of Latin letters: «加QQ123» gives «加 qq 123» (the
//   edges shown as spaces), and the folded keyword «av», « av », is not in « java »;
// - ClauseBreak between two ideographs that a clause-ending mark stood between (，。！？；：、 in
//   any width, or , . ! ? ; : followed by a space): «出发，票» gives «出发，票», which holds no
//   «发票». Anything else between them is noise as before.
//
// Loading the dictionaries takes milliseconds, so the program keeps one folder (Shared()).
// Folding is const and keeps no state: one folder serves any number of matchers.
class TextFolder
{
public:
    // When chineseConfig cannot be loaded, folding goes on without the traditional-to-simplified
    // step and ChineseProblem() says why.
    explicit TextFolder(const QString &chineseConfig = DefaultChineseConfig());
    ~TextFolder();
    TextFolder(const TextFolder &) = delete;
    TextFolder &operator=(const TextFolder &) = delete;

    // The marks a folded text holds besides letters and digits; the last step drops both, so a
    // folded text folds to itself.
    static constexpr char16_t WordEdge = u'\u3000';
    static constexpr char16_t ClauseBreak = u'\uFF0C';
    // A folded text without its marks: the letters and digits alone, side by side.
    static QString WithoutMarks(const QString &folded);
    // The same into out, reusing its storage.
    static void WithoutMarksInto(QStringView folded, QString &out);
    // A folded text without its clause breaks, and with one in every gap between two ideographs.
    static QString WithClauseBreaks(const QString &folded);

    // OpenCC's standard traditional-to-simplified configuration as installed.
    static QString DefaultChineseConfig();
    // The program's folder, made on first use with the default configuration.
    static std::shared_ptr<const TextFolder> Shared();

    QString Fold(QStringView text) const;
    // Fold into out, reusing its storage: the watcher folds every link text of every page.
    void FoldInto(QStringView text, QString &out) const;
    // The steps one after another over the whole text, without the per-character shortcut that
    // Fold takes for everyday text. Fold must give the same for every text.
    QString FoldStepByStep(QStringView text) const;

    // The traditional-to-simplified step alone, as OpenCC's converter gives it.
    QString ToSimplified(QStringView text) const;

    bool ConvertsChinese() const;
    // Empty when traditional characters are converted; otherwise a sentence for the window.
    QString ChineseProblem() const;

private:
    // The fold clause by clause (the Chinese step never sees across a clause's end), each clause
    // through NFKC and case folding (decompose) or through the per-unit table's own forms.
    void FoldClauses(QStringView text, QString &out, bool decompose) const;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sorvane
