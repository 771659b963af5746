#pragma once

// Folds a text the way disguised spellings are seen through: NFKC, case folding, traditional to
// simplified, Latin look-alikes, letters and digits only.

#include <QString>
#include <QStringView>

#include <memory>

namespace sorvane {

// Folds a text for the disguised comparison, in this order: NFKC, case folding, traditional
// Chinese to simplified (OpenCC's t2s), Cyrillic and Greek letters that ICU's confusable data
// takes for Latin ones become those Latin letters, and every character that is neither a letter
// nor a digit goes (combining marks, spaces, punctuation, symbols, emoji, format characters).
// Other numbers (dingbat circled digits that NFKC leaves alone) become their decimal value.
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
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sorvane
