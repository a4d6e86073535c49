#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "Models/AppModels.h"
#include "Models/AppTheme.h"

class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace corvane {

class TerminalTabsModel;
namespace TerminalChrome {
class ChipStrip;
}
class ZshTerminalView;

// The bottom terminal panel: shell tabs along the bottom of the section
// detail, with a resize handle, a header of tab chips and buttons, and an
// offer to move the active shell into the folder an agent works in. The main
// window creates it when the panel is shown and drops it when hidden, so each
// showing starts with a fresh tabs model.
class WorkflowTerminalView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMinimumHeight = 120;
    static constexpr double kMaximumHeight = 600;
    static inline const QString kSkipAgentDirOfferKey = QStringLiteral("terminalSkipAgentDirOffer");

    using AgentOffer = std::function<std::optional<AgentDirectoryOffer>()>;

    WorkflowTerminalView(const QString &activeRepo, const AppTheme &theme, double terminalHeight, double zoom,
                         AgentOffer agentOffer, QWidget *parent = nullptr);
    ~WorkflowTerminalView() override;

    TerminalTabsModel *model() const { return m_model; }
    std::optional<AgentDirectoryOffer> offer() const { return m_offer; }
    double terminalHeight() const { return m_terminalHeight; }
    bool isDragging() const { return m_isDragging; }

    void setActiveRepo(const QString &activeRepo);
    void setTheme(const AppTheme &theme);
    void setZoom(double zoom);
    // The height as stored; only a drag step keeps it within 120…600.
    void setTerminalHeight(double height);

    // The resize handle's drag: a step of `dy` points (downwards positive).
    void dragResize(double dy);
    void endDragResize();

    // The text in single quotes, each inner ' written as '\''.
    static QString shellQuoted(const QString &text);
    // "cd '<folder>'" and a line feed.
    static QString cdCommand(const QString &folder);
    // A folder is typed into a shell, so it is offered only when it is an
    // existing absolute folder whose name holds no control characters.
    static bool isOfferableFolder(const QString &path);

    // "Y": types a cd into the active tab's shell.
    void acceptOffer(const AgentDirectoryOffer &offer);
    // "N".
    void dismissOffer();
    // "Don't ask again".
    void skipOffersFromNowOn();

Q_SIGNALS:
    // "Close terminal", the last tab's chip or the last shell's exit.
    void hideRequested();
    void terminalHeightChanged(double height);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void syncTerminals();
    void refreshHeader();
    void refreshOfferBar();
    QString identity(const QUuid &tab) const;

    QString m_activeRepo;
    AppTheme m_theme;
    double m_terminalHeight;
    double m_zoom;
    AgentOffer m_agentOffer;
    TerminalTabsModel *m_model = nullptr;
    bool m_isDragging = false;
    std::optional<AgentDirectoryOffer> m_offer;

    QWidget *m_handle = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_headerIcon = nullptr;
    QLabel *m_badge = nullptr;
    TerminalChrome::ChipStrip *m_chips = nullptr;
    QList<QToolButton *> m_headerButtons;
    QWidget *m_offerBar = nullptr;
    QLabel *m_offerIcon = nullptr;
    QLabel *m_offerText = nullptr;
    QToolButton *m_offerYes = nullptr;
    QToolButton *m_offerNo = nullptr;
    QToolButton *m_offerOptions = nullptr;
    QStackedLayout *m_stack = nullptr;
    // Terminal containers by tab identity (tab id and restart count).
    QHash<QString, ZshTerminalView *> m_terminals;
};

} // namespace corvane
