#pragma once

#include <QObject>
#include <utility>

// Tells windows about read replies after the block has taken them. A window listens for
// the reply ids it owns (200 for node 2.0.0, 410 for 4.1.0...); the listening ends with
// the window.
class ReplyRouter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    template <class Handler>
    QMetaObject::Connection Listen(int replyId, const QObject* context, Handler handler)
    {
        return connect(this, &ReplyRouter::replied, context,
                       [replyId, handler = std::move(handler)](int id) {
                           if (id == replyId)
                               handler();
                       });
    }

    void Route(int replyId) { emit replied(replyId); }

signals:
    // Every read reply, by id.
    void replied(int replyId);
};
