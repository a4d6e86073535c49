#pragma once

#include <memory>

#include <QWidget>

#include "Models/AppTheme.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace corvane {

class AnimationLoaderView;
class GitViewModel;

// The commit block of the changes screen: subject with the generate button and the
// push-after-commit switch, the description, and the commit button. The texts live in the view
// model; only "pushAfterCommit" is kept here (in the user defaults, one value for all repositories).
class CommitComposer : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kPushAfterCommitKey = QStringLiteral("pushAfterCommit");

    CommitComposer(std::shared_ptr<GitViewModel> gitVM, const AppTheme &theme, QWidget *parent = nullptr);

    // The commit button's title for these inputs.
    static QString commitTitle(int stagedCount, const QString &message, bool pushAfterCommit, bool hasRemote);

    QLineEdit *messageField() const { return m_message; }
    QPlainTextEdit *descriptionEdit() const { return m_description; }
    QToolButton *generateButton() const { return m_generate; }
    QCheckBox *pushSwitch() const { return m_push; }
    QPushButton *commitButton() const { return m_commit; }

private:
    void refresh();
    void commit();

    std::shared_ptr<GitViewModel> m_gitVM;
    AppTheme m_theme;
    QLineEdit *m_message = nullptr;
    QToolButton *m_generate = nullptr;
    AnimationLoaderView *m_generateLoader = nullptr;
    QCheckBox *m_push = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_descriptionPlaceholder = nullptr;
    QPushButton *m_commit = nullptr;
    AnimationLoaderView *m_commitLoader = nullptr;
};

} // namespace corvane
