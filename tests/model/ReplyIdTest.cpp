#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "model/Nodes.h"
#include "model/ParameterCatalogue.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

struct ByPath
{
    bool operator()(NodePath x, NodePath y) const
    {
        return std::tuple(x.a, x.b, x.c) < std::tuple(y.a, y.b, y.c);
    }
};
using NodeSet = std::set<NodePath, ByPath>;

// Every node a reply can name: each leaf of the catalogue, the node above it and its group,
// as the walk sends and reads them.
NodeSet knownNodes()
{
    NodeSet nodes;
    for (const ParameterInfo& p : ParameterCatalogue()) {
        nodes.insert(p.path);
        nodes.insert({p.path.a, p.path.b, 0});
        nodes.insert({p.path.a, 0, 0});
    }
    return nodes;
}

// Windows listen for a reply by its id: two nodes with one id would redraw one screen from
// the other's reply.
TEST(ReplyId, EveryNodeTheProgramKnowsHasAnIdOfItsOwn)
{
    const NodeSet nodes = knownNodes();
    const NodePath named[] = {
        Nodes::Configuration,
        Nodes::Injectors,
        Nodes::Calibration,
        Nodes::AutocalibrationState,
        Nodes::AutocalibrationMode,
        Nodes::EngineBase,
        Nodes::Live,
        Nodes::FuelState,
        Nodes::ErrorList,
        Nodes::DeleteErrors,
        Nodes::TestElement,
        Nodes::Identity,
        Nodes::Password,
        Nodes::NewPassword,
        Nodes::KeyRequest,
        Nodes::StoreCommand,
        Nodes::SwitchRequest,
        Nodes::Debug,
    };
    for (NodePath node : named) {
        EXPECT_TRUE(nodes.count(node)) << node.text() << " is named but not in the catalogue";
        EXPECT_GT(CONTROLLER_DATA::NodeSize(node), 0) << node.text();
    }

    std::map<int, NodePath> owner;
    for (NodePath node : nodes) {
        const auto [it, fresh] = owner.emplace(ReplyId(node), node);
        EXPECT_TRUE(fresh) << node.text() << " and " << it->second.text() << " share reply id "
                           << it->first;
    }
    EXPECT_GT(owner.size(), 100u) << "the catalogue was read";
}

} // namespace
