#pragma once

#include <QWidget>

#include "Models/AppTheme.h"
#include "Platform/StateFile.h"

class QLabel;
class QStackedWidget;

namespace corvane {

class CodeEditorView;

// One file of the repository: an image with its size, or the text in the code editor. It
// reads the file off the GUI thread (a loading indicator meanwhile), knows whether the text
// differs from the saved one, and writes it on the app-wide "saveFile": atomically, keeping
// the mode, through a link; a file changed on disk since it was read is overwritten only when
// the user agrees; a failed save shows an error toast and keeps the edits.
class FilePreviewView : public QWidget
{
    Q_OBJECT
public:
    FilePreviewView(const AppTheme &theme, double zoom, QWidget *parent = nullptr);

    // Shows another file (or none with an empty path), read afresh from the top.
    void setFile(const QString &path);
    QString file() const { return m_path; }
    QString content() const { return m_content; }
    // The text as the markdown preview's raw view edits it.
    void setContent(const QString &text);
    bool isDirty() const { return m_dirty; }
    bool isLoading() const { return m_loading; }
    QString error() const { return m_error; }
    // Writes the text when dirty; true when nothing is left unsaved.
    bool save();
    void setScrollFraction(double fraction);
    double scrollFraction() const;
    void setZoom(double zoom);
    CodeEditorView *editor() const { return m_editor; }

    // Tests: the answer to the "changed on disk" question, instead of asking.
    void setOverwriteAnswer(std::optional<bool> answer) { m_overwriteAnswer = answer; }

Q_SIGNALS:
    void loaded();
    void contentChanged(const QString &text);
    void dirtyChanged(bool dirty);
    void saved();
    void scrollFractionChanged(double fraction);

private:
    void setDirty(bool dirty);
    void showImage(const QByteArray &bytes);
    bool confirmOverwrite();

    AppTheme m_theme;
    double m_zoom = 1.0;
    QString m_path;
    QString m_content;
    QString m_savedContent;
    QString m_error;
    StateFile::Stamp m_stamp;
    bool m_dirty = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    double m_pendingFraction = 0;
    std::optional<bool> m_overwriteAnswer;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingPage = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_imagePage = nullptr;
    QLabel *m_imageInfo = nullptr;
    QLabel *m_image = nullptr;
    CodeEditorView *m_editor = nullptr;
};

} // namespace corvane
