#pragma once

// The history window's review queue tab (待审): the topics the tool only recorded, and the
// moderator's decisions on them.

#include "app/ReviewQueue.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QTableView;

namespace sorvane {

class ReviewQueueModel;

// The queue newest first, several rows selectable at once. Each decision applies to every
// selected row: 删除 (after a short confirmation) and 不是垃圾 are asked of the window by signals,
// 打开 shows the first selected topic, and 加入例外 opens a small editor with the link text for the
// moderator to trim to the phrase, which goes to the rules through the exception adder. The same
// four are in the table's context menu.
class ReviewQueuePage : public QWidget
{
    Q_OBJECT
public:
    // Adds an exception phrase to the rules in force: empty when added, else why it was refused.
    using ExceptionAdder = std::function<QString(const QString &phrase)>;
    // How many titles the confirmation of 删除 names.
    static constexpr int TitlesConfirmed = 5;

    explicit ReviewQueuePage(ReviewQueue *queue, QWidget *parent = nullptr);
    ~ReviewQueuePage() override;

    // Without an adder 加入例外 stays disabled.
    void SetExceptionAdder(ExceptionAdder adder);

    // The selected rows' topics, top to bottom.
    QList<QueuedTopic> SelectedTopics() const;
    // Selects these rows of the table (tests, and the selection kept across a refresh).
    void SelectRows(const QList<int> &rows);
    // Selects the row of the topic of address alone; false when the queue does not hold it.
    bool SelectTopic(const QString &address);

    // The decisions, on the selected rows, as the buttons make them.
    void DeleteSelected();
    void AddExceptionForSelected();
    void DismissSelected();
    void OpenSelected();

    // The confirmation 删除 shows, and the exception editor, while they are open.
    QMessageBox *DeleteConfirmation() const;
    QDialog *ExceptionEditor() const;
    QLineEdit *ExceptionPhrase() const;
    QLabel *ExceptionRefusal() const;

    ReviewQueueModel *Model() const { return m_model; }
    QTableView *View() const { return m_view; }

signals:
    // 删除 confirmed: send these topics to the deleting browser.
    void DeleteRequested(const QList<sorvane::QueuedTopic> &topics);
    // 不是垃圾: record them as dismissed.
    void DismissRequested(const QList<sorvane::QueuedTopic> &topics);
    // 打开: show the topic in the forum browser.
    void OpenRequested(const QString &address);
    // 加入例外 added phrase to the rules, from the queued topic.
    void ExceptionAdded(const QString &phrase, const sorvane::QueuedTopic &topic);

private:
    void UpdateButtons();
    void RememberSelection();
    void RestoreSelection();
    void SaveException();

    ReviewQueue *m_queue;
    ReviewQueueModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_exception = nullptr;
    QPushButton *m_dismiss = nullptr;
    QPushButton *m_open = nullptr;
    ExceptionAdder m_addException;
    QStringList m_selectedKeys; // across a refresh of the table
    QueuedTopic m_edited;       // the topic the exception editor was opened with
    QPointer<QMessageBox> m_confirmation;
    QPointer<QDialog> m_editor;
    QPointer<QLineEdit> m_phrase;
    QPointer<QLabel> m_refusal;
};

} // namespace sorvane
