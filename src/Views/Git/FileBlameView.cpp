#include "Views/Git/FileBlameView.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitPalette.h"
#include "Views/Git/HistoryWidgets.h"
#include "Platform/MainThread.h"

namespace corvane {

using W = CVDesignTokens::Weight;

class BlameGutter : public QWidget
{
public:
    explicit BlameGutter(BlameTextView *text) : QWidget(text), m_text(text)
    {
        setObjectName(QStringLiteral("blameGutter"));
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *event) override { m_text->paintGutter(event); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        m_text->hoverAt(QPoint(0, int(event->position().y())));
    }
    void leaveEvent(QEvent *) override { m_text->clearHover(); }

private:
    BlameTextView *m_text;
};

BlameTextView::BlameTextView(const AppTheme &theme, QWidget *parent) : QPlainTextEdit(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("blameContent"));
    setAccessibleName(QStringLiteral("Blame"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setFont(CVDesignTokens::systemFont(12, W::regular, true));
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setViewportMargins(kGutterWidth + 8, 8, 8, 8);
    m_gutter = new BlameGutter(this);
    connect(this, &QPlainTextEdit::updateRequest, m_gutter, [this](const QRect &rect, int dy) {
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
}

void BlameTextView::setLines(const QList<BlameLine> &lines)
{
    m_lines = lines;
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            text += QLatin1Char('\n');
        text += lines[i].content;
    }
    setPlainText(text);
}

void BlameTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left() + 8, area.top() + 8, kGutterWidth, area.height() - 16);
}

void BlameTextView::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    hoverAt(event->position().toPoint());
}

void BlameTextView::leaveEvent(QEvent *event)
{
    QPlainTextEdit::leaveEvent(event);
    clearHover();
}

void BlameTextView::hoverAt(const QPoint &viewportPos)
{
    const QTextBlock block = cursorForPosition(QPoint(0, viewportPos.y())).block();
    const int line = block.blockNumber();
    const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
    if (!block.isValid() || line >= m_lines.size() || viewportPos.y() > geometry.bottom())
        return clearHover();
    setHoveredHash(m_lines[line].shortHash);
}

void BlameTextView::clearHover()
{
    setHoveredHash(std::nullopt);
}

void BlameTextView::setHoveredHash(const std::optional<QString> &hash)
{
    if (m_hoveredHash == hash)
        return;
    m_hoveredHash = hash;
    // Every line of the hovered commit takes the author's tint, however far apart.
    QList<QTextEdit::ExtraSelection> selections;
    if (hash) {
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
            const int line = block.blockNumber();
            if (line >= m_lines.size() || m_lines[line].shortHash != *hash)
                continue;
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(block);
            selection.format.setBackground(
                GitColors::withOpacity(GitPalette::colorForAuthor(m_lines[line].author, m_theme.isDark), 0.06));
            selection.format.setProperty(QTextFormat::FullWidthSelection, true);
            selections.append(selection);
        }
    }
    setExtraSelections(selections);
    m_gutter->update();
}

void BlameTextView::paintGutter(QPaintEvent *event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().base());
    const QFont mono = CVDesignTokens::systemFont(10, W::regular, true);
    const QFont small = CVDesignTokens::systemFont(10, W::regular);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, m_theme.isDark);
    const QColor rule = m_theme.borderSubtle();
    const int offset = viewport()->y() - m_gutter->y();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset()).translated(0, offset);
        if (geometry.top() > event->rect().bottom())
            break;
        const int line = block.blockNumber();
        if (line >= m_lines.size())
            break;
        const BlameLine &blame = m_lines[line];
        const QColor author = GitPalette::colorForAuthor(blame.author, m_theme.isDark);
        const bool hovered = m_hoveredHash == blame.shortHash;
        if (hovered)
            painter.fillRect(QRectF(0, geometry.top(), m_gutter->width(), geometry.height()),
                             GitColors::withOpacity(author, 0.06));
        painter.setFont(mono);
        painter.setPen(GitColors::withOpacity(tertiary, 0.7));
        painter.drawText(QRectF(0, geometry.top(), 36, geometry.height()), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(blame.lineNumber));
        painter.setPen(hovered ? author : GitColors::withOpacity(author, 0.7));
        painter.drawText(QRectF(44, geometry.top(), 60, geometry.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         blame.shortHash);
        painter.setFont(small);
        painter.setPen(tertiary);
        painter.drawText(QRectF(104, geometry.top(), 100, geometry.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(small).elidedText(blame.author, Qt::ElideRight, 100));
        painter.fillRect(QRectF(210, geometry.top(), 1, geometry.height()), rule);
    }
}

FileBlameView::FileBlameView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, const QString &filePath,
                             QWidget *parent)
    : QDialog(parent), m_appState(appState), m_gitVM(std::move(gitVM)), m_filePath(filePath)
{
    setObjectName(QStringLiteral("fileBlameView"));
    setWindowTitle(QStringLiteral("Blame"));
    setAccessibleName(QStringLiteral("Blame"));
    setMinimumSize(700, 400);
    const AppTheme &theme = m_appState.currentTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    SheetHeader header(theme, QStringLiteral("person.text.rectangle"), QStringLiteral("Blame"), filePath, this);
    m_count = header.badge;
    m_count->setObjectName(QStringLiteral("blameCount"));
    m_count->setText(QStringLiteral("0 lines"));
    column->addWidget(header.bar);
    column->addWidget(hairline(theme, this));
    m_body = new QStackedWidget(this);
    m_body->addWidget(new AnimationLoaderView(std::nullopt, 80, true, m_body));
    m_text = new BlameTextView(theme, m_body);
    m_body->addWidget(m_text);
    auto *empty = emptyState(QStringLiteral("blameEmpty"), QStringLiteral("doc.text"),
                             QStringLiteral("No blame data available"), theme, m_body);
    m_body->addWidget(empty);
    column->addWidget(m_body, 1);

    GitService::async([vm = m_gitVM, path = m_filePath] {
        return vm->getFileBlame(path);
    }).then(MainThread::anchor(), MainThread::guarded(this, [this](const QList<BlameLine> &lines) {
                m_blameLines = lines;
                m_isLoading = false;
                m_count->setText(QStringLiteral("%1 lines").arg(lines.size()));
                m_text->setLines(lines);
                m_body->setCurrentIndex(lines.isEmpty() ? 2 : 1);
                Q_EMIT blameLoaded();
            }));
}

} // namespace corvane
