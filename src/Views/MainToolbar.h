#pragma once

#include <QToolBar>

#include "Models/AppTheme.h"

class QToolButton;

namespace corvane {

// The window's toolbar: "New chat", "Terminal" and "Search" at its end, where
// the title bar's accessories also go.
class MainToolbar : public QToolBar
{
    Q_OBJECT
public:
    explicit MainToolbar(QWidget *parent = nullptr);

    void setTheme(const AppTheme &theme);
    QToolButton *newChatButton() const { return m_newChat; }
    QToolButton *terminalButton() const { return m_terminal; }
    QToolButton *searchButton() const { return m_search; }
    // The hover text: the title alone while an action has no chord.
    static QString toolbarHelp(const QString &title, const QString &chordGlyphs);

private:
    QToolButton *addButton(const QString &objectName, const QString &title, const QString &icon);

    QToolButton *m_newChat = nullptr;
    QToolButton *m_terminal = nullptr;
    QToolButton *m_search = nullptr;
    QList<QPair<QToolButton *, QString>> m_icons;
};

} // namespace corvane
