#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace corvane {

class AppState;
class CodeEditorView;
class DecisionAddSheet;
class DecisionLogModel;

// The open repository's decision log: the whole file in the code editor, saved a second after
// the last edit, and new decisions added through a form, newest first.
class DecisionLogView : public QWidget
{
    Q_OBJECT
public:
    explicit DecisionLogView(AppState &appState, QWidget *parent = nullptr);
    ~DecisionLogView() override;

    DecisionLogModel &model() const { return *m_model; }
    CodeEditorView *editor() const;
    DecisionAddSheet *addSheet() const;
    // Clears the form and opens it.
    void showAddSheet();

private:
    void refresh();
    void rebuildEditor();
    QWidget *headerBar();
    QWidget *emptyState();

    AppState &m_appState;
    DecisionLogModel *m_model = nullptr;
    QStackedLayout *m_body = nullptr;
    QWidget *m_empty = nullptr;
    QPointer<CodeEditorView> m_editor;
    QLabel *m_count = nullptr;
    QLabel *m_notice = nullptr;
    QToolButton *m_reveal = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_addFirst = nullptr;
    QPointer<DecisionAddSheet> m_sheet;
    // The editor's scroll position, kept across the editors of successive logs.
    double m_scrollFraction = 0;
};

} // namespace corvane
