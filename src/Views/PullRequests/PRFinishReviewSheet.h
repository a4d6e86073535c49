#pragma once

#include <QDialog>

#include "Models/AppTheme.h"

class QAbstractButton;
class QPlainTextEdit;

namespace corvane {

class AnimationLoaderView;
class FlatButton;
class PRFilesChangedView;

// The finish-review sheet: the review text, the verdict and the submit button. Text and verdict
// are the shared review session's, so closing the sheet keeps them.
class PRFinishReviewSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 460;

    PRFinishReviewSheet(PRFilesChangedView &screen, const AppTheme &theme);

    QPlainTextEdit *bodyEditor() const { return m_body; }
    QAbstractButton *option(const QString &event) const;
    FlatButton *submitButton() const { return m_submit; }
    // The session or the running state changed.
    void refresh();

private:
    QWidget *reviewOption(const QString &event, const QString &title, const QString &description);

    PRFilesChangedView &m_screen;
    AppTheme m_theme;
    QPlainTextEdit *m_body = nullptr;
    FlatButton *m_submit = nullptr;
    AnimationLoaderView *m_loader = nullptr;
    QList<QAbstractButton *> m_options;
};

} // namespace corvane
