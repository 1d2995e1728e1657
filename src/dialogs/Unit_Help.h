#pragma once

#include "widgets/Form.h"

#include <QPoint>

class AppContext;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPrinter;
class QScrollArea;
class QScrollBar;

// The wiring diagram at its natural size in a scroll box: moved with the arrow and page keys
// or by dragging it with the mouse, and printed on one page. The main window loads the
// picture and shows the window (F1). The picture and the menu follow the program's language.
class TForm_Help : public TForm
{
    Q_OBJECT
public:
    // The keys move the view by this fraction of the scroll range.
    static constexpr int KeySteps = 50;
    // The diagram picture, looked for in the program's folder.
    static constexpr const char* DiagramFile = "schOX700.jpg";

    explicit TForm_Help(AppContext& context, QWidget* parent = nullptr);

    // Puts the picture from `path` into the window and prints from that file from now on;
    // false (the window unchanged) when it cannot be read. The drawing in the program's
    // language (locale/<code>/ beside `path`) is taken instead when there is one.
    bool LoadPicture(const QString& path);
    // The picture in `language` for the diagram at `path`: locale/<language>/<its name>
    // beside it when that file exists, else `path` itself.
    static QString PictureInLanguage(const QString& path, const QString& language);
    QString DiagramPath() const { return m_diagramPath; }

    // Prints the diagram file on one portrait page of `printer`; false (nothing printed)
    // when the file cannot be read.
    bool PrintDiagram(QPrinter& printer) const;

    bool HorizontalDrag() const { return m_horizontalDrag; }
    bool VerticalDrag() const { return m_verticalDrag; }
    bool Dragging() const { return m_dragging; }

    // Handlers, public so that a scenario can drive them in its own order.
    void FormShow();
    void TranslateComponents() override;
    void ImageMouseDown(Qt::MouseButton button, QPoint screenPosition);
    void ImageMouseMove(QPoint screenPosition);
    void ImageMouseUp();
    // Prints the diagram on one page.
    void Drukuj1Click();
    // Closes the window.
    void Zakocz1Click();

    QMenuBar* MainMenu1;
    QMenu* Pomoc1;    // the menu "Schemat" (diagram)
    QAction* Drukuj1; // "Drukuj..." (print)
    QAction* Zakocz1; // "Wyjście" (exit)
    QScrollArea* ScrollBox_Image;
    QLabel* Image;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The window's keys beside Esc and F10.
    void bindKeys();
    void buildWindow();
    void step(QScrollBar* bar, int direction);
    void updateCursor();

    AppContext& m_context;
    QString m_diagramPath;
    bool m_dragging = false;
    bool m_horizontalDrag = false;
    bool m_verticalDrag = false;
    QPoint m_dragStart;
    int m_dragStartH = 0;
    int m_dragStartV = 0;
};
