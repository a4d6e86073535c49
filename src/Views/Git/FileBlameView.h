#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QHash>

#include <QDialog>
#include <QPlainTextEdit>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"

class QLabel;
class QStackedWidget;

namespace corvane {

class AppState;
class GitViewModel;

// The blame lines as a read-only text (laid out lazily, selectable and copyable) with a gutter
// of line number, short hash and author; hovering a line lights every line of its commit.
class BlameTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kGutterWidth = 36 + 8 + 60 + 100 + 6 + 1 + 6;

    explicit BlameTextView(const AppTheme &theme, QWidget *parent = nullptr);
    void setLines(const QList<BlameLine> &lines);
    // One file line as one text row: characters the text layout would break at (CR, the Unicode
    // line and paragraph separators, frame marks) become visible marks; a CRLF ending is dropped.
    static QString displayText(const QString &content);
    // The rows lit for the hovered commit, in view only.
    int litRowCount() const { return int(extraSelections().size()); }
    // Whether every line is in the text (a big file's rest follows the first screen).
    bool isComplete() const;
    std::optional<QString> hoveredHash() const { return m_hoveredHash; }
    // The hovered hash of the line at a point of the viewport (a test drives it too).
    void hoverAt(const QPoint &viewportPos);
    void clearHover();

Q_SIGNALS:
    void completed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int gutterWidth() const;
    double m_zoom = 1.0;
    friend class BlameGutter;
    void setHoveredHash(const std::optional<QString> &hash);
    void paintGutter(QPaintEvent *event);
    void lightRowsInView();
    void appendPending();

    AppTheme m_theme;
    QList<BlameLine> m_lines;
    // Each commit's runs of consecutive lines [first, last], in file order: a hover looks up
    // its own runs instead of walking the file.
    QHash<QString, QList<std::pair<int, int>>> m_runs;
    qsizetype m_appended = 0;
    quint64 m_generation = 0;
    std::optional<QString> m_hoveredHash;
    QWidget *m_gutter = nullptr;
};

// Who last changed each line of one file. Shown as a sheet; Escape closes it.
class FileBlameView : public QDialog
{
    Q_OBJECT
public:
    FileBlameView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, const QString &filePath,
                  QWidget *parent = nullptr);

    const QString &filePath() const { return m_filePath; }
    bool isLoading() const { return m_isLoading; }
    const QList<BlameLine> &blameLines() const { return m_blameLines; }
    BlameTextView *textView() const { return m_text; }
    QLabel *countBadge() const { return m_count; }

Q_SIGNALS:
    // The first screen of lines is in (a big file's rest follows between events).
    void firstLinesShown();
    // Every line is in.
    void blameLoaded();

private:
    AppState &m_appState;
    std::shared_ptr<GitViewModel> m_gitVM;
    QString m_filePath;
    QList<BlameLine> m_blameLines;
    bool m_isLoading = true;
    QLabel *m_count = nullptr;
    QStackedWidget *m_body = nullptr;
    BlameTextView *m_text = nullptr;
};

} // namespace corvane
