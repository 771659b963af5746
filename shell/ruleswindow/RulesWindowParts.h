#pragma once

// Small pieces the rules window's pages share: a selectable value label, a quoted text.

#include <QLabel>
#include <QString>

namespace sorvane {

inline QLabel *ValueLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

inline QString Quoted(const QString &text)
{
    return QStringLiteral("「") + text + QStringLiteral("」");
}

} // namespace sorvane
