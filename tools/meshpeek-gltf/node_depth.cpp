// glTF hierarchies no deeper than kMostNodeLevels: viewers (and the Khronos
// validator) walk the node tree recursively, so a file's chain of thousands
// of nodes would exhaust their stacks.
#include <algorithm>

#include "convert_internal.h"

namespace meshpeek::gltf {

namespace {

using meshpeek::Matrix4;

Matrix4 LocalOf(const Node& node) {
  Trs trs;
  std::copy(node.Translation, node.Translation + 3, trs.T);
  std::copy(node.Rotation, node.Rotation + 4, trs.R);
  std::copy(node.Scale, node.Scale + 3, trs.S);
  return ComposeTrs(trs);
}

struct Move {
  int Node, NewParent;
};

// Walks the tree from the scene's roots (without recursion: it may be as
// deep as the file has nodes), finding every node below level
// kMostNodeLevels and the ancestor it is to hang from.
// The nodes to move, and with `world` every node's world matrix (only
// asked for when some node moves).
std::vector<Move> FindMoves(const Document& doc, std::vector<Matrix4>* world) {
  size_t count = doc.Nodes.size();
  if (world != nullptr) world->assign(count, meshpeek::IdentityMatrix());
  std::vector<bool> seen(count, false);
  std::vector<int> path(kMostNodeLevels + 1, -1);  // the ancestors of the node being visited, by level
  std::vector<Move> moves;
  struct Visit {
    int Node, Parent, Level;
  };
  std::vector<Visit> stack;
  for (auto root = doc.SceneNodes.rbegin(); root != doc.SceneNodes.rend(); ++root) stack.push_back({*root, -1, 1});
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    if (v.Node < 0 || size_t(v.Node) >= count || seen[size_t(v.Node)]) continue;
    seen[size_t(v.Node)] = true;
    if (world != nullptr) {
      Matrix4 local = LocalOf(doc.Nodes[size_t(v.Node)]);
      (*world)[size_t(v.Node)] = v.Parent < 0 ? local : meshpeek::Multiply((*world)[size_t(v.Parent)], local);
    }
    if (v.Level > kMostNodeLevels) moves.push_back({v.Node, path[kMostNodeLevels - 1]});
    else path[size_t(v.Level)] = v.Node;
    const std::vector<int>& children = doc.Nodes[size_t(v.Node)].Children;
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      stack.push_back({*child, v.Node, v.Level + 1});
  }
  return moves;
}

}  // namespace

void LimitNodeDepth(Context& c) {
  Document& doc = c.Doc;
  c.MovedUp.assign(doc.Nodes.size(), false);
  if (FindMoves(doc, nullptr).empty()) return;
  std::vector<Matrix4> world;
  std::vector<Move> moves = FindMoves(doc, &world);
  size_t inexact = 0;
  for (const Move& m : moves) c.MovedUp[size_t(m.Node)] = true;
  for (Node& node : doc.Nodes) {
    std::vector<int>& children = node.Children;
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [&](int child) { return child >= 0 && size_t(child) < c.MovedUp.size() && c.MovedUp[size_t(child)]; }),
                   children.end());
  }
  for (const Move& m : moves) {
    Node& node = doc.Nodes[size_t(m.Node)];
    Matrix4 inverse;
    bool placed = false;
    if (meshpeek::InvertAffine(world[size_t(m.NewParent)], inverse)) {
      Trs trs = DecomposeTrs(meshpeek::Multiply(inverse, world[size_t(m.Node)]));
      placed = trs.Exact;
      if (trs.Exact) SetNodeTrs(node, trs);
    }
    if (!placed) ++inexact;  // a shear or a vanished scale on the way: its own transform is kept
    doc.Nodes[size_t(m.NewParent)].Children.push_back(m.Node);
  }
  std::string text = std::to_string(moves.size()) + " nodes lay deeper than " + std::to_string(kMostNodeLevels) +
                     " levels: each now hangs from its ancestor at level " + std::to_string(kMostNodeLevels - 1) +
                     ", where it stands as at the start frame; their animation is not written";
  if (inexact > 0)
    text += "; " + std::to_string(inexact) + " of them could not keep their place exactly (a shear or a zero scale "
            "above them) and keep their own transform";
  c.Tell("nodes-moved-up", doc.Nodes[size_t(moves.front().Node)].Name, text);
}

}  // namespace meshpeek::gltf
