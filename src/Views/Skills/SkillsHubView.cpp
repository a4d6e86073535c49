#include "Views/Skills/SkillsHubView.h"

#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "Views/Toolkit/CustomItemListPanel.h"

namespace corvane {

SkillsHubView::SkillsHubView(AppState &appState, const QList<CustomItem> &localItems,
                             std::function<void(const CustomItem &)> onSelect, std::function<void()> onCreate,
                             std::function<void()> onReload, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_onReload(std::move(onReload))
{
    setObjectName(QStringLiteral("skillsHubView"));
    setAccessibleName(QStringLiteral("Skills"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_local = new CustomItemListPanel(CustomItem::ItemType::skill, appState.currentTheme(), this);
    column->addWidget(m_local);
    m_local->setItems(localItems);
    connect(m_local, &CustomItemListPanel::itemActivated, this,
            [onSelect = std::move(onSelect)](const CustomItem &item) {
                if (onSelect)
                    onSelect(item);
            });
    connect(m_local, &CustomItemListPanel::createRequested, this, [onCreate = std::move(onCreate)] {
        if (onCreate)
            onCreate();
    });
    connect(&appState, &AppState::currentThemeChanged, m_local, &CustomItemListPanel::setTheme);
}

void SkillsHubView::setLocalItems(const QList<CustomItem> &localItems)
{
    m_local->setItems(localItems);
}

} // namespace corvane
