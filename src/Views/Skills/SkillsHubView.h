#pragma once

#include <functional>

#include <QWidget>

#include "Models/CustomItem.h"

namespace corvane {

class AppState;
class CustomItemListPanel;

// The skills panel of the customisation hub: the local skills of the project and global scopes,
// searchable, with "New Skill". A click on a skill hands it to onSelect; onReload is called
// after the panel itself writes a skill file, so the host lists again.
class SkillsHubView : public QWidget
{
    Q_OBJECT
public:
    SkillsHubView(AppState &appState, const QList<CustomItem> &localItems,
                  std::function<void(const CustomItem &)> onSelect, std::function<void()> onCreate,
                  std::function<void()> onReload, QWidget *parent = nullptr);

    void setLocalItems(const QList<CustomItem> &localItems);
    CustomItemListPanel *localSkills() const { return m_local; }

private:
    AppState &m_appState;
    CustomItemListPanel *m_local = nullptr;
    std::function<void()> m_onReload;
};

} // namespace corvane
