#pragma once
// The MDI child frame of one image window. Its size limits keep it no larger
// than the image plus its own decorations, so a window fitted to its image
// shows no scroll bars until the image no longer fits.
#include "CmdTarget.h"
#include "DornakellDoc.h"

#include <QMdiSubWindow>
#include <QPointer>

class CDornakellView;

class CChildFrame : public QMdiSubWindow, public CCmdTarget {
    Q_OBJECT
public:
    CChildFrame(CDornakellDoc& doc, QWidget* parent = nullptr);
    ~CChildFrame() override;

    // Size in pixels of the image shown here; the view writes both.
    int m_nImageWidth = 300;
    int m_nImageHeight = 150;

    // Writes the image size and applies the size limits (the view's step
    // before it asks the frame for a new size; also a test hook).
    void SetImageSize(int width, int height);
    // Minimum 40 x 40; maximum the image plus the measured decorations.
    void ApplySizeLimits();
    // Frame size minus the view's viewport when no scroll bar shows.
    QSize Decorations() const;
    // Ask for an outer size without moving; the limits cut it down.
    void RequestSize(int width, int height);

    CDornakellView* View() const;
    CDornakellDoc& Document() const { return *m_doc; }

    bool OnCmdMsg(int id, CCmdUI* ui) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<CDornakellDoc> m_doc;
    mutable QSize m_lastDecorations;  // invalid until measured
};
