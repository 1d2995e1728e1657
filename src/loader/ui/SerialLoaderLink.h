#pragma once

#include "loader/LoaderLink.h"

#include <QSerialPort>
#include <QString>

// The loader's link over a real serial port (9600 baud, 8N1, no flow control). Used from
// one thread only: the one that created it.
class SerialLoaderLink : public LoaderLink
{
public:
    explicit SerialLoaderLink(const QString& portName);
    ~SerialLoaderLink() override;

    bool OpenComm() override;
    bool CloseComm() override;
    int SendBytes(const uint8_t* bytes, int count) override;
    int BytesWaiting() override;
    int ReadBytes(uint8_t* buffer, int max) override;
    void Purge() override;

    // The sleep the programming run uses with this link.
    static void Sleep(int ms);

private:
    QSerialPort m_port;
    bool m_opened = false;
};
