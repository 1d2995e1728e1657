#pragma once

#include "model/NodePath.h"

#include <QObject>
#include <utility>

// Tells windows about read replies after the block has taken them. A window listens for
// the nodes it shows (Nodes::Calibration, Nodes::ErrorList...); the listening ends with the
// window.
class ReplyRouter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    template <class Handler>
    QMetaObject::Connection Listen(NodePath node, const QObject* context, Handler handler)
    {
        const int replyId = ReplyId(node);
        return connect(this, &ReplyRouter::replied, context,
                       [replyId, handler = std::move(handler)](int id) {
                           if (id == replyId)
                               handler();
                       });
    }

    // A reply by its id (ReplyId of its node), or a node whose screens must show the block
    // again.
    void Route(int replyId) { emit replied(replyId); }
    void Route(NodePath node) { emit replied(ReplyId(node)); }

signals:
    // Every read reply, by id.
    void replied(int replyId);
};
