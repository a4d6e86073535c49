#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "Models/AppModels.h"

class QVBoxLayout;

namespace corvane {

class AppState;
class GitViewModel;

// The Git section's router: the screen of the chosen sub-section over the current repository's
// view model, framed by GitContentView; the no-repository panel while none is open, and the
// loader while its view model is being made. A new view model builds the screen anew.
class GitSectionView : public QWidget
{
    Q_OBJECT
public:
    GitSectionView(AppState &appState, GitSection section, QWidget *parent = nullptr);

    GitSection section() const { return m_section; }
    QWidget *currentView() const { return m_current; }
    // The screen of the section for a view model.
    QWidget *content(const std::shared_ptr<GitViewModel> &gitVM);

private:
    void evaluate();
    QWidget *noRepoView();
    void openFolderPicker();

    AppState &m_appState;
    GitSection m_section;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_current;
    enum class Shown
    {
        none,
        panel,
        loader,
        screen
    };
    Shown m_shown = Shown::none;
    std::weak_ptr<GitViewModel> m_builtFor;
};

} // namespace corvane
