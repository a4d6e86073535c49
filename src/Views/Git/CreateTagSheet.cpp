/*
 * A modal dialog that asks for a tag name and puts the tag on one ref. Both Save and Save and push
 * call create, which hands the git work to GitService::async and takes the result back on the
 * application object's thread. While that runs, m_working keeps both buttons disabled and a loader
 * shows inside the push button. The result handler copes with the sheet or the view model having
 * gone away. It shows a toast and reloads tags, emits saveFinished, and closes the sheet only on
 * success.
 */
#include "Views/Git/CreateTagSheet.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Services/GitService.h"
#include "ViewModels/GitViewModel.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitScreenParts.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
namespace Parts = GitScreenParts;

// Builds the stylesheet for a filled button: the hover background is 8% lighter and disabled text
// is drawn at half opacity.
QString filledButton(const QColor &text, const QColor &fill)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px;"
                          " padding: 6px 12px; } QPushButton:hover { background: %3; }"
                          " QPushButton:disabled { color: %4; }")
        .arg(GitColors::cssColor(text), GitColors::cssColor(fill), GitColors::cssColor(fill.lighter(108)),
             GitColors::cssColor(GitColors::withOpacity(text, 0.5)));
}

} // namespace

CreateTagSheet::CreateTagSheet(std::shared_ptr<GitViewModel> gitVM, const QString &targetRef, const AppTheme &theme,
                               QWidget *parent)
    : QDialog(parent), m_gitVM(std::move(gitVM)), m_targetRef(targetRef)
{
    setObjectName(QStringLiteral("createTagSheet"));
    setWindowTitle(QStringLiteral("Create Tag"));
    // Blocks only the parent window while the sheet is open.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.surfacePrimary());
    setPalette(pal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *header = new QVBoxLayout;
    header->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Create Tag"), this);
    title->setFont(CVDesignTokens::zoomedFont(13, W::medium));
    header->addWidget(title);
    // Plain text, so a ref name is never read as rich text.
    auto *on = new QLabel(QStringLiteral("On ") + targetRef, this);
    on->setObjectName(QStringLiteral("createTagTarget"));
    on->setTextFormat(Qt::PlainText);
    on->setFont(CVDesignTokens::zoomedFont(11, W::regular));
    Parts::setTextColor(on, Parts::secondaryText(theme));
    header->addWidget(on);
    column->addLayout(header);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("createTagName"));
    m_name->setAccessibleName(QStringLiteral("Tag name"));
    m_name->setPlaceholderText(QStringLiteral("Tag name (e.g. v1.0.0)"));
    column->addWidget(m_name);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    const auto button = [&](const QString &id, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(id);
        b->setAccessibleName(text);
        // Not auto-default, so Return in the name field is not also taken by a button. The
        // returnPressed handler below stays the only path for Return.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
        return b;
    };
    m_cancel = button(QStringLiteral("createTagCancel"), QStringLiteral("Cancel"));
    m_cancel->setFlat(true);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 8px; }")
                                .arg(GitColors::cssColor(Parts::secondaryText(theme))));
    m_save = button(QStringLiteral("createTagSave"), QStringLiteral("Save"));
    m_save->setFont(CVDesignTokens::zoomedFont(11, W::medium));
    m_save->setStyleSheet(filledButton(theme.editorText.color(), theme.surfaceSecondary()));
    m_saveAndPush = button(QStringLiteral("createTagSaveAndPush"), QStringLiteral("Save and push"));
    m_saveAndPush->setFont(CVDesignTokens::zoomedFont(11, W::medium));
    m_saveAndPush->setStyleSheet(filledButton(Qt::white, theme.accentColor.color()));
    // The loader is a child of the push button, placed 6,4 inside it, over the space that
    // setWorking frees.
    m_loader = new AnimationLoaderView(std::nullopt, 16, false, m_saveAndPush);
    m_loader->setObjectName(QStringLiteral("createTagLoader"));
    m_loader->move(6, 4);
    m_loader->hide();
    column->addLayout(buttons);

    connect(m_name, &QLineEdit::textChanged, this, &CreateTagSheet::updateButtons);
    // Return saves without pushing, but never starts a second save while one runs.
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (!m_working)
            create(false);
    });
    // Cancel only rejects the sheet; a save already running goes on.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { create(false); });
    connect(m_saveAndPush, &QPushButton::clicked, this, [this] { create(true); });
    // The name starts empty, so both buttons start disabled.
    updateButtons();
}

void CreateTagSheet::updateButtons()
{
    // A name of only whitespace counts as empty, trimmed the same way create trims it.
    const bool ready = !m_name->text().trimmed().isEmpty() && !m_working;
    m_save->setEnabled(ready);
    m_saveAndPush->setEnabled(ready);
}

void CreateTagSheet::setWorking(bool working)
{
    m_working = working;
    m_loader->setVisible(working);
    // Room for the loader before the text.
    m_saveAndPush->setText(working ? QStringLiteral("      Save and push") : QStringLiteral("Save and push"));
    updateButtons();
}

void CreateTagSheet::create(bool push)
{
    const QString repo = m_gitVM->repoURL();
    const QString name = m_name->text().trimmed();
    // Returns without entering the working state, so the buttons stay as they were.
    if (repo.isEmpty() || name.isEmpty())
        return;
    setWorking(true);
    // Becomes null if the sheet is destroyed before the result arrives.
    QPointer<CreateTagSheet> self(this);
    // The work captures copies of the repo, name and ref, never the sheet.
    GitService::async([repo, name, ref = m_targetRef, push]() -> GitResult<void> {
        // "--" before the name: a name such as "-d" is never read as an option.
        if (auto tagged = GitService::createTag(name, std::nullopt, ref, repo); !tagged)
            return tagged;
        // The push runs only after the tag was created, and it pushes to the remote named
        // "origin".
        if (push)
            return GitService::pushTag(name, QStringLiteral("origin"), repo);
        return {};
    }).then(QCoreApplication::instance(), [self, weak = std::weak_ptr<GitViewModel>(m_gitVM), name, push](GitResult<void> result) {
        // The save goes on after the sheet has closed; its toast still shows.
        if (self)
            self->setWorking(false);
        if (result) {
            if (const auto vm = weak.lock())
                vm->loadTags();
            ToastManager::shared().show(QStringLiteral("Tag ") + name +
                                            (push ? QStringLiteral(" created and pushed") : QStringLiteral(" created")),
                                        std::nullopt, ToastManager::Toast::Style::success);
        } else {
            ToastManager::shared().show(push ? QStringLiteral("Create & push tag failed")
                                             : QStringLiteral("Create tag failed"),
                                        result.error().description(), ToastManager::Toast::Style::error);
        }
        // On failure the sheet stays open with the typed name, so the user can retry.
        if (self) {
            Q_EMIT self->saveFinished(result.has_value());
            if (result)
                self->accept();
        }
    });
}

} // namespace corvane
