#include "Views/Settings/AISettingsView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/AIProvider.h"
#include "Platform/UserDefaults.h"
#include "Services/AIGenerationService.h"
#include "Services/KeychainService.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Settings/KeychainFieldWriter.h"
#include "Views/Settings/SettingsForm.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

using KeyRead = std::expected<std::optional<QString>, KeychainService::KeychainError>;

// Stores the trimmed text, or deletes the item when nothing is left. Blocks: a worker thread.
std::expected<void, KeychainService::KeychainError> saveKey(bool openAI, const QString &text)
{
    KeychainService &keychain = KeychainService::shared();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return openAI ? keychain.deleteOpenAIAPIKey() : keychain.deleteAnthropicAPIKey();
    return openAI ? keychain.saveOpenAIAPIKey(trimmed) : keychain.saveAnthropicAPIKey(trimmed);
}

void showError(QLabel *label, const std::optional<QString> &error)
{
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

} // namespace

AISettingsView::AISettingsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aiSettings"));
    setAccessibleName(QStringLiteral("AI"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(QStringLiteral("aiForm"), this);
    layout->addWidget(form);

    QWidget *provider = form->addSection(QStringLiteral("Provider"));
    auto *pickerRow = new QHBoxLayout;
    auto *pickerTitle = new QLabel(QStringLiteral("Generate with"), provider);
    pickerTitle->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::regular));
    pickerRow->addWidget(pickerTitle);
    pickerRow->addStretch(1);
    m_provider = new QComboBox(provider);
    m_provider->setObjectName(QStringLiteral("aiProviderPicker"));
    m_provider->setAccessibleName(QStringLiteral("Generate with"));
    for (AIProvider entry : allAIProviders())
        m_provider->addItem(label(entry), rawValue(entry));
    pickerRow->addWidget(m_provider);
    SettingsForm::rows(provider)->addLayout(pickerRow);
    SettingsForm::addHelp(provider, QStringLiteral("Used for the ✨ commit-message and PR-title generators. Claude Code "
                                                   "uses your subscription via the CLI (no key); the others use your own "
                                                   "API key."));

    m_openAI = makeKeyField(form->addSection(QStringLiteral("OpenAI API key")), QStringLiteral("openAI"),
                            QStringLiteral("sk-…"),
                            QStringLiteral("Stored in your system keyring. Create a key at platform.openai.com → API "
                                           "keys. Uses gpt-4o-mini (~$0.0002 per generation)."),
                            true);
    m_anthropic = makeKeyField(form->addSection(QStringLiteral("Anthropic API key")), QStringLiteral("anthropic"),
                               QStringLiteral("sk-ant-…"),
                               QStringLiteral("Stored in your system keyring. Create a key at console.anthropic.com → "
                                              "API Keys. Uses Claude Haiku (~$0.0002 per generation)."),
                               false);
    form->finish();

    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        UserDefaults::standard().setValue(AIGenerationService::kProviderKey, m_provider->itemData(index));
    });
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == AIGenerationService::kProviderKey)
            showProvider();
    });
    showProvider();
}

AISettingsView::KeyField AISettingsView::makeKeyField(QWidget *section, const QString &id, const QString &placeholder,
                                                      const QString &help, bool openAI)
{
    KeyField key;
    key.section = section;
    section->setObjectName(id + QStringLiteral("KeySection"));
    // The header above the section goes with it.
    key.field = new QLineEdit(section);
    key.field->setObjectName(id + QStringLiteral("KeyField"));
    key.field->setAccessibleName(openAI ? QStringLiteral("OpenAI API key") : QStringLiteral("Anthropic API key"));
    key.field->setEchoMode(QLineEdit::Password);
    key.field->setPlaceholderText(placeholder);
    SettingsForm::rows(section)->addWidget(key.field);
    key.error = SettingsForm::addError(section, id + QStringLiteral("KeyError"));
    SettingsForm::addHelp(section, help);
    // Not a child: it outlives the pane to write the last text typed (see the destructor).
    key.writer = new KeychainFieldWriter([openAI](const QString &text) { return saveKey(openAI, text); });
    connect(key.field, &QLineEdit::textEdited, key.writer, &KeychainFieldWriter::write);
    connect(key.writer, &KeychainFieldWriter::written, key.error,
            [label = key.error](const std::optional<QString> &error) { showError(label, error); });
    return key;
}

AISettingsView::~AISettingsView()
{
    m_openAI.writer->finishAndDelete();
    m_anthropic.writer->finishAndDelete();
}

bool AISettingsView::isIdle() const
{
    return m_openAI.writer->isIdle() && m_anthropic.writer->isIdle();
}

void AISettingsView::showProvider()
{
    const QString raw = UserDefaults::standard().stringValue(AIGenerationService::kProviderKey);
    const AIProvider provider = aiProviderFromRawValue(raw).value_or(AIProvider::claudeCLI);
    m_provider->setCurrentIndex(m_provider->findData(rawValue(provider)));
    const auto setShown = [](const KeyField &key, bool shown) {
        key.section->setVisible(shown);
        // The section's header is the widget laid out just before it.
        QLayout *column = key.section->parentWidget()->layout();
        const int at = column->indexOf(key.section);
        if (at > 0)
            column->itemAt(at - 1)->widget()->setVisible(shown);
    };
    setShown(m_openAI, provider == AIProvider::openAI);
    setShown(m_anthropic, provider == AIProvider::anthropic);
}

void AISettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

void AISettingsView::load()
{
    const quint64 load = ++m_load;
    m_loaded = false;
    m_openAI.field->setModified(false);
    m_anthropic.field->setModified(false);
    QtConcurrent::run([] {
        KeychainService &keychain = KeychainService::shared();
        return std::pair<KeyRead, KeyRead>(keychain.read(KeychainService::KeychainKey::openAIAPIKey),
                                           keychain.read(KeychainService::KeychainKey::anthropicAPIKey));
    })
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, load](const std::pair<KeyRead, KeyRead> &keys) {
                  if (load != m_load)
                      return;
                  const auto fill = [](const KeyField &key, const KeyRead &read) {
                      // Text typed while the read ran wins.
                      if (!key.writer->isIdle() || key.field->isModified())
                          return;
                      key.field->setText(read ? read->value_or(QString()) : QString());
                      showError(key.error, read ? std::nullopt : std::optional(read.error().description()));
                  };
                  fill(m_openAI, keys.first);
                  fill(m_anthropic, keys.second);
                  m_loaded = true;
              }));
}

} // namespace corvane
