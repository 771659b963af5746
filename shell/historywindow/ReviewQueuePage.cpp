// The review queue tab: its table, its four decisions and their two small dialogs.
#include "shell/historywindow/ReviewQueuePage.h"

#include "engine/ForumAddress.h"
#include "history/HistoryText.h"
#include "history/TopicHistory.h"
#include "shell/RecordTable.h"
#include "shell/historywindow/ReviewQueueModel.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

namespace {

// Shows the queue in a table and turns the moderator's choice about the selected rows into
// signals; deleting, dismissing and opening are carried out by whoever listens. Buttons, context
// menu and double-click all end in the same handlers, which start from SelectedTopics(). Deleting
// asks first and adding an exception opens an editor, both without blocking, so each keeps the
// topics it was opened for. Exceptions go through the function given to SetExceptionAdder(), and
// the queue is then asked whether the title is spared. Around a model reset the selection is saved
// by topic key and put back.
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &text, const QString &tip)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

} // namespace

ReviewQueuePage::ReviewQueuePage(ReviewQueue *queue, QWidget *parent)
    : QWidget(parent)
    , m_queue(queue)
{
    setObjectName(QStringLiteral("ReviewQueuePage"));
    m_model = new ReviewQueueModel(queue, this);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("ReviewQueueTable"));
    m_view->setModel(m_model);
    SetUpRecordTable(m_view);
    // Columns of known values fit them; the title takes the room left, and a title or keyword cut
    // short is whole in its tooltip.
    m_view->setColumnWidth(ReviewQueueModel::KeywordColumn, 100);
    // Relies on the order of the enum: all columns after the title and the keyword have known
    // texts.
    for (int column = ReviewQueueModel::ComparisonColumn; column < ReviewQueueModel::ColumnCount; ++column)
        FitColumn(m_view, column, ReviewQueueModel::KnownTexts(column));
    m_view->horizontalHeader()->setStretchLastSection(false);
    m_view->horizontalHeader()->setSectionResizeMode(ReviewQueueModel::TextColumn, QHeaderView::Stretch);

    m_delete = MakeButton(this, "ReviewDelete", QStringLiteral("删除"),
                          QStringLiteral("让删帖用的小网页打开选中的主题并点击“删除主题”"));
    m_exception =
        MakeButton(this, "ReviewException", QStringLiteral("加入例外…"),
                   QStringLiteral("把标题里不该删除的说法加入例外：含有它的主题以后不删除也不记录"));
    m_dismiss = MakeButton(this, "ReviewDismiss", QStringLiteral("不是垃圾"),
                           QStringLiteral("移出待审；标题不变就不再列入"));
    m_open = MakeButton(this, "ReviewOpen", QStringLiteral("打开"),
                        QStringLiteral("在删帖机窗口的网页里打开选中的主题"));
    connect(m_delete, &QPushButton::clicked, this, &ReviewQueuePage::DeleteSelected);
    connect(m_exception, &QPushButton::clicked, this, &ReviewQueuePage::AddExceptionForSelected);
    connect(m_dismiss, &QPushButton::clicked, this, &ReviewQueuePage::DismissSelected);
    connect(m_open, &QPushButton::clicked, this, &ReviewQueuePage::OpenSelected);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &ReviewQueuePage::OpenSelected);

    // The same decisions on the rows under the pointer.
    for (QPushButton *button : {m_delete, m_exception, m_dismiss, m_open}) {
        auto *action = new QAction(button->text(), m_view);
        // UpdateButtons() finds the action by this name, such as ReviewDeleteAction for the button
        // ReviewDelete, so both places must build it alike.
        action->setObjectName(button->objectName() + QStringLiteral("Action"));
        // Going through click() gives the menu the button's handler, and a disabled button ignores
        // it.
        connect(action, &QAction::triggered, button, &QPushButton::click);
        m_view->addAction(action);
    }
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("ReviewSummary"));
    m_summary->setTextFormat(Qt::PlainText);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_delete);
    buttons->addWidget(m_exception);
    buttons->addWidget(m_dismiss);
    buttons->addWidget(m_open);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_summary);

    // A refresh of the table (a line written, the forum page read) keeps what was selected.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &ReviewQueuePage::RememberSelection);
    // Connected after setModel(), so the view and its selection model have already cleared
    // themselves when this slot runs. Connected earlier, the restored selection would be wiped by
    // their own reset.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ReviewQueuePage::RestoreSelection);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReviewQueuePage::UpdateButtons);
    // Comes last because it looks up the menu's actions and writes to the summary label.
    UpdateButtons();
}

ReviewQueuePage::~ReviewQueuePage() = default;

QMessageBox *ReviewQueuePage::DeleteConfirmation() const
{
    return m_confirmation;
}

QDialog *ReviewQueuePage::ExceptionEditor() const
{
    return m_editor;
}

QLineEdit *ReviewQueuePage::ExceptionPhrase() const
{
    return m_phrase;
}

QLabel *ReviewQueuePage::ExceptionRefusal() const
{
    return m_refusal;
}

// The adder takes a phrase and returns an empty string when it was added, or the reason why not.
// Until one is set the exception button stays disabled, hence the update here.
void ReviewQueuePage::SetExceptionAdder(ExceptionAdder adder)
{
    m_addException = std::move(adder);
    UpdateButtons();
}

QList<QueuedTopic> ReviewQueuePage::SelectedTopics() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows() promises no table order. Rows picked as 5, then 2, come out as 2, 5, so
    // first() in the callers is the topmost selected topic.
    std::sort(rows.begin(), rows.end());
    QList<QueuedTopic> topics;
    for (const int row : rows)
        topics << m_model->Decided(row);
    return topics;
}

// Replaces the selection in a single step; rows out of range are skipped, and a list with none
// left clears it. Each range spans all columns because selectedRows() reports only rows that are
// selected across their full width.
void ReviewQueuePage::SelectRows(const QList<int> &rows)
{
    QItemSelection selection;
    for (const int row : rows) {
        if (row >= 0 && row < m_model->rowCount())
            selection.select(m_model->index(row, 0), m_model->index(row, ReviewQueueModel::ColumnCount - 1));
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Compares topic keys rather than the address as given. When no queued topic has the key it
// returns false and leaves the selection alone, so a caller must not go on to act on the
// selection.
bool ReviewQueuePage::SelectTopic(const QString &address)
{
    const QString key = TopicKey(address);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->Topic(row).Key() == key) {
            SelectRows({row});
            return true;
        }
    }
    return false;
}

// Brings buttons, menu and summary in line with the selection, the adder and the queue's length.
// It has to be called whenever one of these changes without a selectionChanged signal.
void ReviewQueuePage::UpdateButtons()
{
    const bool any = m_view->selectionModel()->hasSelection();
    m_delete->setEnabled(any);
    m_exception->setEnabled(any && m_addException);
    m_dismiss->setEnabled(any);
    m_open->setEnabled(any);
    // Each action of the menu goes as its button goes.
    for (QPushButton *button : {m_delete, m_exception, m_dismiss, m_open}) {
        if (auto *action = m_view->findChild<QAction *>(button->objectName() + QStringLiteral("Action")))
            action->setEnabled(button->isEnabled());
    }
    const int length = m_queue->Length();
    m_summary->setText(
        length == 0 ? QStringLiteral("没有待审的主题")
                    : QStringLiteral("待审 %1 条：只记录、没有删除的主题，等您决定；可多选").arg(length));
}

// Keeps keys, not row numbers, because the reset about to happen may move a topic to another row
// or remove it.
void ReviewQueuePage::RememberSelection()
{
    m_selectedKeys.clear();
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        m_selectedKeys << m_model->Topic(index.row()).Key();
}

// Topics that have left the queue match no row and so drop out of the selection; those still
// queued are selected wherever they now stand.
void ReviewQueuePage::RestoreSelection()
{
    QList<int> rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_selectedKeys.contains(m_model->Topic(row).Key()))
            rows << row;
    }
    SelectRows(rows);
    // A selection model's reset emits no signal, and neither does selecting nothing afterwards.
    // Without this call the buttons would stay enabled after the last selected topic left the
    // queue, and the summary would keep the old count.
    UpdateButtons();
}

void ReviewQueuePage::DeleteSelected()
{
    const QList<QueuedTopic> topics = SelectedTopics();
    if (topics.isEmpty())
        return;
    // At most one confirmation exists at a time; one still open for an earlier selection is
    // discarded.
    delete m_confirmation;
    QStringList titles;
    // Lists the first TitlesConfirmed titles; mid() simply returns fewer when fewer are selected.
    // The question above them still counts every topic, and …… stands for the rest.
    for (const QueuedTopic &topic : topics.mid(0, TitlesConfirmed))
        titles << QStringLiteral("《%1》").arg(OneLine(topic.text));
    if (topics.size() > TitlesConfirmed)
        titles << QStringLiteral("……");
    m_confirmation = new QMessageBox(QMessageBox::Question, QStringLiteral("删除主题"),
                                     QStringLiteral("删除这 %1 个主题？").arg(topics.size()),
                                     QMessageBox::Yes | QMessageBox::Cancel, this);
    m_confirmation->setObjectName(QStringLiteral("ReviewDeleteConfirmation"));
    m_confirmation->setInformativeText(titles.join(QLatin1Char('\n')));
    m_confirmation->button(QMessageBox::Yes)->setText(QStringLiteral("删除"));
    m_confirmation->button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    // Pressing Enter without reading must not delete anything.
    m_confirmation->setDefaultButton(QMessageBox::Cancel);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    // The topics as they were when 删除 was pressed: the queue may change while the box shows.
    connect(m_confirmation, &QMessageBox::finished, this, [this, topics](int result) {
        if (result == QMessageBox::Yes)
            emit DeleteRequested(topics);
    });
    // open() returns at once, so DeleteRequested comes later from the lambda, or not at all if the
    // box is cancelled.
    m_confirmation->open();
}

void ReviewQueuePage::DismissSelected()
{
    const QList<QueuedTopic> topics = SelectedTopics();
    if (!topics.isEmpty())
        emit DismissRequested(topics);
}

// Opens one topic even when several are selected: the topmost.
void ReviewQueuePage::OpenSelected()
{
    const QList<QueuedTopic> topics = SelectedTopics();
    if (!topics.isEmpty())
        emit OpenRequested(topics.first().address);
}

// Edits an exception for the topmost selected topic only, starting from its whole title. Nothing
// is added until the editor's OK button leads to SaveException().
void ReviewQueuePage::AddExceptionForSelected()
{
    const QList<QueuedTopic> topics = SelectedTopics();
    if (topics.isEmpty() || !m_addException)
        return;
    delete m_editor;
    m_editor = new QDialog(this);
    m_editor->setObjectName(QStringLiteral("ReviewExceptionEditor"));
    m_editor->setWindowTitle(QStringLiteral("加入例外"));
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    auto *hint = new QLabel(QStringLiteral("标题里含有例外的主题不删除，也不记录。请把标题删减到只剩"
                                           "不该删除的那几个字："),
                            m_editor);
    hint->setWordWrap(true);
    // Kept for SaveException(), which runs later, when the selection or the queue may be
    // different.
    m_edited = topics.first();
    m_phrase = new QLineEdit(OneLine(m_edited.text), m_editor);
    m_phrase->setObjectName(QStringLiteral("ReviewExceptionPhrase"));
    m_refusal = new QLabel(m_editor);
    m_refusal->setObjectName(QStringLiteral("ReviewExceptionRefusal"));
    m_refusal->setTextFormat(Qt::PlainText);
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_editor);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("加入例外"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // OK does not close the editor by itself: SaveException() accepts it only after the phrase has
    // proved to work, so the moderator can correct it in place.
    connect(box, &QDialogButtonBox::accepted, this, &ReviewQueuePage::SaveException);
    connect(box, &QDialogButtonBox::rejected, m_editor, &QDialog::reject);
    auto *layout = new QVBoxLayout(m_editor);
    layout->addWidget(hint);
    layout->addWidget(m_phrase);
    layout->addWidget(m_refusal);
    layout->addWidget(box);
    // The height is measured while the refusal line is hidden, so the editor opens without a gap
    // for it.
    m_editor->resize(460, m_editor->sizeHint().height());
    m_editor->open();
    m_phrase->setFocus();
}

// Can run several times for one editor, as a phrase may be refused or miss the title. For the
// title ABCD, an accepted phrase BC spares it and closes the editor; BX, if accepted, is added
// too, but the editor stays open.
void ReviewQueuePage::SaveException()
{
    if (!m_editor || !m_phrase)
        return;
    // The rules answer with RulesChanged, and the queue lets go of the topics the phrase spares.
    const QString phrase = m_phrase->text();
    // A non-empty answer is the reason for the refusal; it is shown and the method stops before
    // ExceptionAdded, as nothing was added.
    const QString refused = m_addException(phrase);
    if (!refused.isEmpty()) {
        m_refusal->setText(QStringLiteral("没有加入：") + refused);
        m_refusal->show();
        return;
    }
    // Sent before the check below because the phrase is in the rules by now, whether or not it
    // spares this title.
    emit ExceptionAdded(phrase, m_edited);
    // A phrase the title does not hold (a slip while trimming) is added but spares nothing here:
    // say so rather than close on a topic still waiting.
    if (!m_queue->Spared(m_edited.text)) {
        m_refusal->setText(
            QStringLiteral("已加入例外，但这个标题不含它，主题仍然待审；请改成标题里的字再加入"));
        m_refusal->show();
        return;
    }
    m_editor->accept();
}

} // namespace sorvane
