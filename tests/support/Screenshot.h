#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

// Saves what a window looks like for people to look at, under OX_SCREENSHOT_DIR (set by each
// window test target); fails if the grab is blank (the window did not lay itself out).
inline void SaveScreenshot(QWidget* window, const QString& name)
{
    QCoreApplication::processEvents();
    QImage picture = window->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    QDir().mkpath(OX_SCREENSHOT_DIR);
    ASSERT_TRUE(picture.save(QString(OX_SCREENSHOT_DIR) + "/" + name + ".png"));
    QRgb corner = picture.pixel(2, 2);
    bool varied = false;
    for (int y = 0; y < picture.height() && !varied; y += 7)
        for (int x = 0; x < picture.width() && !varied; x += 7)
            varied = picture.pixel(x, y) != corner;
    EXPECT_TRUE(varied) << name.toStdString();
}
