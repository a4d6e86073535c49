#pragma once

#include <QWidget>

#include "ViewModels/CommandPalette.h"

class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

namespace corvane {

class AppState;
class KeybindingStore;
class CommandResultsModel;

// The palette panel: a search field over the ranked entries. The list is built when the panel is
// made and ranked once per change of the query. Return or Enter runs the selected entry after
// the panel has asked to close; Escape closes; Up and Down move the selection without wrapping.
// Its key filter sits in front of every other while the panel is shown.
class CommandPaletteView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kSize{620, 460};

    CommandPaletteView(AppState &appState, const KeybindingStore &store, QWidget *parent = nullptr);
    ~CommandPaletteView() override;

    QString query() const;
    void setQuery(const QString &query);
    int selectedIndex() const { return m_selectedIndex; }
    // The ranked entries, as the list shows them.
    QList<const CommandItem *> results() const;
    const QList<CommandItem> &allItems() const { return m_allItems; }

Q_SIGNALS:
    // The host removes the panel.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void requery();
    void select(int index, bool scroll);
    void runSelected();

    QList<CommandItem> m_allItems;
    QList<qsizetype> m_results;
    int m_selectedIndex = 0;
    bool m_filterInstalled = false;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QStackedWidget *m_body = nullptr;
    QListView *m_list = nullptr;
    CommandResultsModel *m_model = nullptr;
};

} // namespace corvane
