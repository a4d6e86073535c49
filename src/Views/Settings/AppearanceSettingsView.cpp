/*
 * Builds the Appearance settings page inside a SettingsForm, with a theme picker and a zoom
 * stepper. The picker reads the stored theme id from UserDefaults, and a user's choice is written
 * back and announced with a themeChanged notification. The picker is also re-read whenever the
 * theme key changes in UserDefaults. The zoom buttons call AppState directly; the view holds no
 * zoom state and only mirrors AppState's level in its label and button states through
 * zoomLevelChanged. The constructor ends by reading both values once, so the widgets start in step
 * with the stored state.
 */
#include "Views/Settings/AppearanceSettingsView.h"

#include <cmath>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/AppTheme.h"
#include "Models/UIZoom.h"
#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Settings/SettingsForm.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// A fixed 26×22 size keeps the two stepper buttons equal, and they sit flush because the stepper
// row uses zero spacing.
QToolButton *stepButton(const QString &objectName, const QString &text, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setAccessibleName(accessibleName);
    button->setFixedSize(26, 22);
    return button;
}

} // namespace

AppearanceSettingsView::AppearanceSettingsView(AppState &appState, const KeybindingStore &keybindings, QWidget *parent)
    : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("appearanceSettings"));
    setAccessibleName(QStringLiteral("Appearance"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(QStringLiteral("appearanceForm"), this);
    layout->addWidget(form);

    QWidget *theme = form->addSection(QStringLiteral("Theme"));
    auto *pickerRow = new QHBoxLayout;
    auto *pickerTitle = new QLabel(QStringLiteral("Theme"), theme);
    pickerTitle->setFont(CVDesignTokens::systemFont(13, W::regular));
    pickerRow->addWidget(pickerTitle);
    pickerRow->addStretch(1);
    m_themes = new QComboBox(theme);
    m_themes->setObjectName(QStringLiteral("themePicker"));
    m_themes->setAccessibleName(QStringLiteral("Theme"));
    // Each item carries the theme id as its data. showStoredTheme and chooseTheme match on that
    // data, never on the displayed name.
    for (const AppTheme &entry : AppTheme::allThemes())
        m_themes->addItem(entry.name, entry.id);
    pickerRow->addWidget(m_themes);
    SettingsForm::rows(theme)->addLayout(pickerRow);
    auto *warning = new QHBoxLayout;
    warning->setSpacing(6);
    auto *warnIcon = new QLabel(theme);
    // Top alignment keeps the icon beside the first line when the warning text wraps onto several
    // lines.
    warnIcon->setPixmap(SymbolIcon::asset(QStringLiteral("icon-warn")).pixmap(QSize(14, 14)));
    warning->addWidget(warnIcon, 0, Qt::AlignTop);
    auto *warnText = new QLabel(QStringLiteral("Running agent chats keep the theme they were started with. Start a "
                                               "new chat to apply the new colours to it."),
                                theme);
    warnText->setFont(CVDesignTokens::systemFont(11, W::bold));
    warnText->setWordWrap(true);
    warning->addWidget(warnText, 1, Qt::AlignTop);
    SettingsForm::rows(theme)->addLayout(warning);

    QWidget *zoom = form->addSection(QStringLiteral("Zoom"));
    auto *stepper = new QHBoxLayout;
    m_zoomLabel = new QLabel(zoom);
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    m_zoomLabel->setFont(CVDesignTokens::systemFont(13, W::regular));
    stepper->addWidget(m_zoomLabel);
    stepper->addStretch(1);
    // The zoom-out label is the minus sign U+2212 rather than an ASCII hyphen.
    m_zoomOut = stepButton(QStringLiteral("zoomStepper.down"), QString(QChar(0x2212)), QStringLiteral("Zoom out"), zoom);
    m_zoomIn = stepButton(QStringLiteral("zoomStepper.up"), QStringLiteral("+"), QStringLiteral("Zoom in"), zoom);
    stepper->setSpacing(0);
    stepper->addWidget(m_zoomOut);
    stepper->addWidget(m_zoomIn);
    SettingsForm::rows(zoom)->addLayout(stepper);
    // The chord text is read from the keybindings once, when the page is built.
    SettingsForm::addHelp(zoom, QStringLiteral("Scales the whole window. Also adjustable with %1.")
                                    .arg(keybindings.zoomChordsText()));
    form->finish();

    // activated fires only on user interaction, not on setCurrentIndex. As a result,
    // showStoredTheme never calls back into chooseTheme.
    connect(m_themes, &QComboBox::activated, this, &AppearanceSettingsView::chooseTheme);
    // Keeps the picker in step when the theme key is written anywhere else; other keys are
    // ignored.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == AppState::themeKey)
            showStoredTheme();
    });
    // The buttons change AppState only. The label and the enabled states are refreshed through
    // zoomLevelChanged and showZoom.
    connect(m_zoomIn, &QToolButton::clicked, &m_appState, &AppState::zoomIn);
    connect(m_zoomOut, &QToolButton::clicked, &m_appState, &AppState::zoomOut);
    connect(&m_appState, &AppState::zoomLevelChanged, this, &AppearanceSettingsView::showZoom);
    showStoredTheme();
    showZoom();
}

QString AppearanceSettingsView::zoomLabel(double zoom)
{
    // The zoom is shown as a whole percentage. For example, 1.25 becomes 125 and 0.875 becomes
    // 87.5, which rounds to 88.
    return QStringLiteral("Interface zoom: %1%").arg(qint64(std::round(zoom * 100)));
}

void AppearanceSettingsView::showStoredTheme()
{
    // The fallback id must match the one in chooseTheme, so that an unset key compares equal to
    // the default entry.
    const QString id = UserDefaults::standard().stringValue(AppState::themeKey, QStringLiteral("nord"));
    // A stored id naming no theme selects no entry.
    m_themes->setCurrentIndex(m_themes->findData(id));
}

void AppearanceSettingsView::chooseTheme(int index)
{
    const QString id = m_themes->itemData(index).toString();
    // Picking the theme that is already stored writes nothing and posts nothing.
    if (id == UserDefaults::standard().stringValue(AppState::themeKey, QStringLiteral("nord")))
        return;
    // The id is stored before the change is announced.
    UserDefaults::standard().setValue(AppState::themeKey, id);
    AppNotifications::instance().post(AppNotifications::themeChanged, id);
}

void AppearanceSettingsView::showZoom()
{
    const double zoom = m_appState.zoomLevel();
    m_zoomLabel->setText(zoomLabel(zoom));
    // The accessible name mirrors the visible text, so assistive tools read the current
    // percentage.
    m_zoomLabel->setAccessibleName(m_zoomLabel->text());
    // A button is disabled when a step in its direction would not move the zoom. At the top level,
    // stepUp(zoom) is not above zoom, so Zoom in turns off.
    m_zoomIn->setEnabled(UIZoom::stepUp(zoom) > zoom);
    m_zoomOut->setEnabled(UIZoom::stepDown(zoom) < zoom);
}

} // namespace corvane
