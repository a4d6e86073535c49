/*
 * Builds the commit block and keeps it in two-way sync with the view model. User edits are written
 * into the view model. The view model's change signals are copied back into the fields only when
 * the text differs, so an edit is not applied twice. Every state change that affects the buttons
 * goes through refresh(), which recomputes enablement, icons, loaders, the title and the styles
 * from the view model. The push-after-commit switch is the only state stored outside the view
 * model: it is read from and written to the user defaults.
 */
#include "Views/Git/CommitComposer.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/UserDefaults.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/LiteralText.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/GitColors.h"

namespace corvane {

namespace {
using W = CVDesignTokens::Weight;
}

CommitComposer::CommitComposer(std::shared_ptr<GitViewModel> gitVM, const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_gitVM(std::move(gitVM)), m_theme(theme)
{
    setObjectName(QStringLiteral("commitComposer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto *subject = new QFrame(this);
    subject->setObjectName(QStringLiteral("commitSubjectRow"));
    // The bound callback builds the frame's border from whichever theme it is handed, rather than
    // from the theme captured at construction.
    ThemeHooks::bind(subject, theme, [subject](const AppTheme &t) {
        subject->setStyleSheet(QStringLiteral("#commitSubjectRow { border: 1px solid %1; border-radius: 8px; }")
                                   .arg(GitColors::cssColor(t.borderSubtle())));
    });
    auto *subjectRow = new QHBoxLayout(subject);
    subjectRow->setContentsMargins(10, 8, 10, 8);
    subjectRow->setSpacing(8);
    m_message = new QLineEdit(subject);
    m_message->setObjectName(QStringLiteral("commitMessage"));
    m_message->setAccessibleName(QStringLiteral("Commit message"));
    m_message->setPlaceholderText(QStringLiteral("Commit message"));
    m_message->setFrame(false);
    m_message->setFont(CVDesignTokens::zoomedFont(12, W::regular));
    // A style-sheeted field keeps the palette of its first polish: its text colour goes in the sheet.
    ThemeHooks::bind(m_message, theme, [this](const AppTheme &t) {
        m_message->setStyleSheet(
            QStringLiteral("QLineEdit { color: %1; background: transparent; }")
                .arg(GitColors::cssColor(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, t.isDark))));
    });
    subjectRow->addWidget(m_message, 1);
    m_generate = new QToolButton(subject);
    m_generate->setObjectName(QStringLiteral("generateCommitMessage"));
    m_generate->setAccessibleName(QStringLiteral("Generate commit message"));
    m_generate->setToolTip(QStringLiteral("Generate commit message with AI (Haiku)"));
    m_generate->setFixedSize(28, 28);
    m_generate->setIconSize(QSize(13, 13));
    // The loader is a child of the 28 px button. At 22 px, moving it to (3, 3) centres it: (28 -
    // 22) / 2 = 3. It stays hidden until refresh() sees a generation running.
    m_generateLoader = new AnimationLoaderView(std::nullopt, 22, false, m_generate);
    m_generateLoader->move(3, 3);
    m_generateLoader->hide();
    subjectRow->addWidget(m_generate);
    m_push = new QCheckBox(subject);
    m_push->setObjectName(QStringLiteral("pushAfterCommit"));
    m_push->setAccessibleName(QStringLiteral("Push after commit"));
    ThemeHooks::bind(m_push, theme, [this](const AppTheme &t) {
        m_push->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up"), t.accentColor.color()));
    });
    m_push->setIconSize(QSize(10, 10));
    // The stored value defaults to off, and it is shared across repositories because the key is a
    // fixed string.
    m_push->setChecked(UserDefaults::standard().boolValue(kPushAfterCommitKey, false));
    subjectRow->addWidget(m_push);
    column->addWidget(subject);

    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("commitDescription"));
    m_description->setAccessibleName(QStringLiteral("Commit description"));
    m_description->setFont(CVDesignTokens::zoomedFont(11, W::regular));
    m_description->setFixedHeight(48);
    m_description->setTabChangesFocus(true);
    ThemeHooks::bind(m_description, theme, [this](const AppTheme &t) {
        m_description->setStyleSheet(
            QStringLiteral("QPlainTextEdit { color: %2; background: transparent; border: 1px solid %1;"
                           " border-radius: 8px; padding: 2px 6px; }")
                .arg(GitColors::cssColor(t.borderSubtle()),
                     GitColors::cssColor(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, t.isDark))));
    });
    // The label overlays the editor's top-left corner. It ignores the mouse, so clicks reach the
    // editor underneath. Its visibility follows whether the text is empty, both here and in the
    // textChanged handler.
    m_descriptionPlaceholder = new QLabel(QStringLiteral("Description (optional)"), m_description);
    m_descriptionPlaceholder->setFont(CVDesignTokens::zoomedFont(11, W::regular));
    m_descriptionPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_descriptionPlaceholder->move(12, 8);
    ThemeHooks::bind(m_descriptionPlaceholder, theme, [this](const AppTheme &t) {
        QPalette pal = m_descriptionPlaceholder->palette();
        pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, t.isDark));
        m_descriptionPlaceholder->setPalette(pal);
    });
    column->addWidget(m_description);

    m_commit = new QPushButton(this);
    m_commit->setObjectName(QStringLiteral("commitButton"));
    m_commit->setFont(CVDesignTokens::zoomedFont(14, W::semibold));
    m_commit->setCursor(Qt::PointingHandCursor);
    m_commit->setIconSize(QSize(14, 14));
    m_commitLoader = new AnimationLoaderView(std::nullopt, 18, false, m_commit);
    m_commitLoader->hide();
    column->addWidget(m_commit);

    // The fields are filled before any connection exists, so this initial load does not write the
    // same text back into the view model.
    m_message->setText(m_gitVM->commitMessage());
    m_description->setPlainText(m_gitVM->commitDescription());
    connect(m_message, &QLineEdit::textEdited, this, [this](const QString &text) { m_gitVM->setCommitMessage(text); });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires for setPlainText. The comparison skips writing back text the view
        // model already holds.
        if (m_description->toPlainText() != m_gitVM->commitDescription())
            m_gitVM->setCommitDescription(m_description->toPlainText());
        m_descriptionPlaceholder->setVisible(m_description->toPlainText().isEmpty());
    });
    GitViewModel *vm = m_gitVM.get();
    connect(vm, &GitViewModel::commitMessageChanged, this, [this] {
        // Without the comparison, the view model echoing the user's own edit would call setText,
        // which moves the cursor to the end and clears the undo history.
        if (m_message->text() != m_gitVM->commitMessage())
            m_message->setText(m_gitVM->commitMessage());
        // The title depends on the message, so it is recomputed here. Description changes do not
        // refresh because the title ignores the description.
        refresh();
    });
    connect(vm, &GitViewModel::commitDescriptionChanged, this, [this] {
        if (m_description->toPlainText() != m_gitVM->commitDescription())
            m_description->setPlainText(m_gitVM->commitDescription());
    });
    // Each of these changes the staged count, the busy state or the visibility of the push switch,
    // and all of those feed refresh().
    for (auto signal : {&GitViewModel::stagedFilesChanged, &GitViewModel::isCommittingChanged,
                        &GitViewModel::isGeneratingMessageChanged, &GitViewModel::hasRemoteChanged})
        connect(vm, signal, this, &CommitComposer::refresh);
    connect(m_generate, &QToolButton::clicked, this, [this] { m_gitVM->generateAICommitMessage(); });
    // The switch's state is persisted at once. The title and tooltip read it, so the block
    // refreshes.
    connect(m_push, &QCheckBox::toggled, this, [this](bool on) {
        UserDefaults::standard().setValue(kPushAfterCommitKey, on);
        refresh();
    });
    connect(m_commit, &QPushButton::clicked, this, &CommitComposer::commit);
    m_descriptionPlaceholder->setVisible(m_description->toPlainText().isEmpty());
    // refresh() reads colours from m_theme, so the new theme is stored before repainting.
    ThemeHooks::bind(this, theme, [this](const AppTheme &t) {
        m_theme = t;
        refresh();
    });
}

// The checks go in priority order. With 0 staged files the title is "Stage files to commit"
// whatever the message. With 3 staged and a message of only spaces it is "Write a commit message".
// With 3 staged, push on and no remote it is "Commit (3)".
QString CommitComposer::commitTitle(int stagedCount, const QString &message, bool pushAfterCommit, bool hasRemote)
{
    if (stagedCount == 0)
        return QStringLiteral("Stage files to commit");
    if (message.trimmed().isEmpty())
        return QStringLiteral("Write a commit message");
    if (pushAfterCommit && hasRemote)
        return QStringLiteral("Commit & Push (%1)").arg(stagedCount);
    return QStringLiteral("Commit (%1)").arg(stagedCount);
}

void CommitComposer::commit()
{
    // This is the same condition commitTitle uses, so the action matches the label. The switch's
    // stored state is ignored while there is no remote.
    if (m_push->isChecked() && m_gitVM->hasRemote())
        m_gitVM->commitAndPush();
    else
        m_gitVM->commit();
}

void CommitComposer::refresh()
{
    const QColor accent = m_theme.accentColor.color();
    const bool anyStaged = !m_gitVM->stagedFiles().isEmpty();
    const bool generating = m_gitVM->isGeneratingMessage();
    // Generating requires staged files and no generation already in progress. While one runs, the
    // icon is cleared and the border dropped so the loader shows alone.
    m_generate->setEnabled(anyStaged && !generating);
    m_generateLoader->setVisible(generating);
    const QColor generateTint = anyStaged ? accent : GitColors::withOpacity(GitColors::gray(), 0.4);
    m_generate->setIcon(generating ? QIcon() : SymbolIcon::icon(QStringLiteral("sparkles"), generateTint));
    m_generate->setStyleSheet(
        generating ? QStringLiteral("QToolButton { border: none; background: transparent; }")
                   : QStringLiteral("QToolButton { background: %1; border: 0.5px solid %2; border-radius: 6px; }")
                         .arg(GitColors::cssColor(GitColors::withOpacity(accent, 0.1)),
                              GitColors::cssColor(GitColors::withOpacity(accent, 0.3))));

    // Hiding the switch keeps its checked state, so it comes back as it was when a remote appears.
    m_push->setVisible(m_gitVM->hasRemote());
    m_push->setToolTip(m_push->isChecked() ? QStringLiteral("Push after commit: ON")
                                           : QStringLiteral("Push after commit: OFF"));

    const bool committing = m_gitVM->isCommitting();
    // Enablement comes from the view model's canCommit(), not from the title's inputs. A busy
    // commit disables the button on top of that.
    const bool enabled = m_gitVM->canCommit() && !committing;
    m_commit->setEnabled(enabled);
    const QString title = commitTitle(int(m_gitVM->stagedFiles().size()), m_gitVM->commitMessage(),
                                      m_push->isChecked(), m_gitVM->hasRemote());
    m_commit->setText(literalText(title));
    m_commit->setAccessibleName(title);
    // Enabled means white on the accent colour; disabled means secondary text on gray at 30%
    // opacity.
    const QColor fg = enabled ? QColor(Qt::white) : CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, m_theme.isDark);
    m_commit->setIcon(committing ? QIcon() : SymbolIcon::icon(QStringLiteral("checkmark.circle"), fg));
    m_commitLoader->setVisible(committing);
    // The loader is placed 12 px from the left and vertically centred at the button's current
    // height: for a 40 px button and the 18 px loader, y = (40 - 18) / 2 = 11.
    m_commitLoader->move(12, (m_commit->height() - m_commitLoader->height()) / 2);
    m_commit->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                           " padding: 12px; }")
                                .arg(GitColors::cssColor(fg),
                                     GitColors::cssColor(enabled ? accent : GitColors::withOpacity(GitColors::gray(), 0.3))));
}

} // namespace corvane
