/*
 * Builds the modal tag-creation dialog: a centred title, three captioned line edits for name,
 * message and target, and the Cancel, "Create & Push" and Create buttons. Typing in the name field
 * re-evaluates the two create buttons, which stay disabled while the trimmed name is empty. Either
 * create button calls create, which passes the fields to the view model's createTag and closes the
 * dialog straight away. For the push variant it adds a completion callback that pushes the tag
 * only when the creation reports success.
 */
#include "Views/Git/TagsCreateSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ViewModels/GitViewModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/LiteralText.h"
#include "Views/Git/GitScreenParts.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
namespace Parts = GitScreenParts;

} // namespace

TagsCreateSheet::TagsCreateSheet(std::shared_ptr<GitViewModel> gitVM, const AppTheme &theme, QWidget *parent)
    : QDialog(parent), m_gitVM(std::move(gitVM))
{
    setObjectName(QStringLiteral("tagsCreateSheet"));
    setWindowTitle(QStringLiteral("Create Tag"));
    // Window-modal blocks input to the parent window only, not to the rest of the application.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    titleRow->addStretch(1);
    titleRow->addWidget(Parts::symbolLabel(QStringLiteral("tag.fill"), theme.accentColor.color(), 16, this));
    auto *title = new QLabel(QStringLiteral("Create Tag"), this);
    title->setFont(CVDesignTokens::zoomedFont(13, W::semibold));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    // Each call appends a caption and its line edit to the column, so the fields appear in the
    // order of the three calls below; the edit is returned so the caller can keep it.
    const auto field = [&](const QString &id, const QString &label, const QString &placeholder) {
        auto *group = new QVBoxLayout;
        group->setSpacing(6);
        auto *caption = new QLabel(label, this);
        caption->setFont(CVDesignTokens::zoomedFont(11, W::regular));
        Parts::setTextColor(caption, Parts::secondaryText(theme));
        group->addWidget(caption);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(id);
        edit->setAccessibleName(label);
        edit->setPlaceholderText(placeholder);
        group->addWidget(edit);
        column->addLayout(group);
        return edit;
    };
    m_name = field(QStringLiteral("tagName"), QStringLiteral("Tag name"), QStringLiteral("v1.0.0"));
    // The message and target fields are passed to createTag only when non-empty; see create.
    m_message = field(QStringLiteral("tagMessage"), QStringLiteral("Message (optional — creates annotated tag)"),
                      QStringLiteral("Release 1.0.0"));
    m_target = field(QStringLiteral("tagTarget"), QStringLiteral("At commit or branch (empty = HEAD)"),
                     QStringLiteral("HEAD"));

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &id, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(id);
        b->setAccessibleName(text);
        // No key is bound to any button: Return in a field creates nothing.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    m_cancel = button(QStringLiteral("tagCancel"), QStringLiteral("Cancel"));
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_createAndPush = button(QStringLiteral("tagCreateAndPush"), literalText(QStringLiteral("Create & Push")));
    // Disabled state uses the accent darkened by a factor of 160, i.e. its brightness divided by
    // 1.6, so a value of 200 becomes 125.
    m_createAndPush->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border-radius: 5px;"
                                                  " padding: 4px 12px; } QPushButton:disabled { background: %2; }")
                                       .arg(theme.accentColor.color().name(),
                                            theme.accentColor.color().darker(160).name()));
    buttons->addWidget(m_createAndPush);
    m_create = button(QStringLiteral("tagCreate"), QStringLiteral("Create"));
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    // Only the name field drives the button state; message and target never enable or disable
    // anything.
    connect(m_name, &QLineEdit::textChanged, this, &TagsCreateSheet::updateButtons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, [this] { create(false); });
    connect(m_createAndPush, &QPushButton::clicked, this, [this] { create(true); });
    // Initial pass with the empty name field, so both create buttons start disabled.
    updateButtons();
}

void TagsCreateSheet::updateButtons()
{
    // Whitespace-only text counts as no name, e.g. "   " trims to empty.
    const bool named = !m_name->text().trimmed().isEmpty();
    m_create->setEnabled(named);
    m_createAndPush->setEnabled(named);
}

void TagsCreateSheet::create(bool push)
{
    // create is public and can run while the buttons are disabled, so the empty-name check is
    // repeated here; only the name is trimmed, so a message of just spaces is still sent as a
    // message.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    const QString message = m_message->text();
    const QString target = m_target->text();
    // Stays an empty std::function for a plain create and is handed to createTag as such.
    std::function<void(bool)> then;
    if (push) {
        // The push waits for the creation and is skipped when it failed; the sheet is gone by then.
        then = [weak = std::weak_ptr<GitViewModel>(m_gitVM), name](bool created) {
            if (const auto vm = weak.lock(); vm && created)
                vm->pushTag(GitTag{name, {}, {}, {}, false});
        };
    }
    m_gitVM->createTag(name, message.isEmpty() ? std::nullopt : std::optional(message),
                       target.isEmpty() ? std::nullopt : std::optional(target), std::move(then));
    // Accepted right after the request is issued, without waiting for the creation's result.
    accept();
}

} // namespace corvane
