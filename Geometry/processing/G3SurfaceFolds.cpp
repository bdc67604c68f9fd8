// Folds zipped shut. A contour that runs a -> b and turns back along the
// same line to c (G3TurnsBack) holds a slit: a strip of no area between
// its two legs, along which the facets beyond the legs meet each other.
// The longer leg is split at the shorter leg's far end (a vertex already
// there, within the weld of the longer leg's line), which leaves two chain
// edges joining the same two vertices one after the other; both leave the
// facet, and the facets beyond them share one of the two in their place.
// Invariants: every facet keeps its other corners in their order, the
// facets beyond the legs keep their sides (one walks the kept edge each
// way), and a facet left as nothing but a slit goes. Nothing rounds and no
// coordinate moves.

#include "Geometry/math/GTolerance.h"
#include "Geometry/mesh/G3Edge.h"
#include "Geometry/mesh/G3Facet.h"
#include "Geometry/mesh/G3FacetIterators.h"
#include "Geometry/mesh/G3MeshCheck.h"
#include "Geometry/mesh/G3PassCheck.h"
#include "Geometry/mesh/G3Surface.h"
#include "Geometry/mesh/G3Vertex.h"

#include <cmath>
#include <vector>

namespace {

using GTolerance::kWeld;

struct Step {
    G3Edge* edge;
    G3Vertex* from;
    G3Vertex* to;
};

void Contours(G3Facet* f, std::vector<std::vector<Step>>& out)
{
    out.clear();
    for (G3ContourWalker w(f); w.Next();) {
        if (w.OpensLoop() || out.empty())
            out.emplace_back();
        out.back().push_back({w.GetEdge(), w.GetEntry(), w.GetExit()});
    }
}

double Distance(const G3Vertex* a, const G3Vertex* b)
{
    const double* p = a->GetXYZ();
    const double* q = b->GetXYZ();
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

G3Facet* Beyond(G3Edge* e, const G3Facet* f) { return e->GetFacet1() == f ? e->GetFacet2() : e->GetFacet1(); }

// e1 and e2 follow each other in one of f's contours.
bool Adjacent(G3Facet* f, const G3Edge* e1, const G3Edge* e2)
{
    std::vector<std::vector<Step>> contours;
    Contours(f, contours);
    for (const auto& c : contours)
        for (std::size_t i = 0; c.size() >= 2 && i < c.size(); ++i) {
            const G3Edge* u = c[i].edge;
            const G3Edge* v = c[(i + 1) % c.size()].edge;
            if ((u == e1 && v == e2) || (u == e2 && v == e1))
                return true;
        }
    return false;
}

void Drop(G3Surface* s, G3Edge* e)
{
    e->GetVertex1()->RemoveEdge(e);
    e->GetVertex2()->RemoveEdge(e);
    s->RemoveEdge(e);
}

// f's chain edges e1 and e2 follow each other and join the same two
// vertices: both leave f, and the facet beyond e2 takes e1 in its place;
// where one facet lies beyond both with a slit of its own there, both
// leave it too. False, nothing changed, when either edge has no other
// facet, or one facet lies beyond both without that slit.
bool CloseSlit(G3Surface* s, G3Facet* f, G3Edge* e1, G3Edge* e2)
{
    G3Facet* x = Beyond(e1, f);
    G3Facet* y = Beyond(e2, f);
    if (e1 == e2 || !x || !y || x == f || y == f || (x == y && !Adjacent(x, e1, e2)))
        return false;
    f->RemoveEdge(e1);
    f->RemoveEdge(e2);
    if (x == y) {
        x->RemoveEdge(e1);
        x->RemoveEdge(e2);
        Drop(s, e1);
    } else if (!y->ChangeEdges(e2, e1)) {
        return false;  // not reached: e1 has the side f left and joins e2's ends
    }
    Drop(s, e2);
    return true;
}

// The two edges of f's chain after `from` joins b and p (from -> b -> p or
// the same edge twice), found again after a split renewed them.
bool SlitAt(G3Facet* f, G3Vertex* b, G3Vertex* p, G3Edge** e1, G3Edge** e2)
{
    std::vector<std::vector<Step>> contours;
    Contours(f, contours);
    for (const auto& c : contours) {
        const std::size_t n = c.size();
        for (std::size_t i = 0; n >= 2 && i < n; ++i) {
            const Step& u = c[i];
            const Step& v = c[(i + 1) % n];
            if (u.edge != v.edge && u.from == p && u.to == b && v.to == p) {
                *e1 = u.edge;
                *e2 = v.edge;
                return true;
            }
        }
    }
    return false;
}

// Zips the first fold of f that can be zipped; whether one was.
bool ZipOne(G3Surface* s, G3Facet* f)
{
    std::vector<std::vector<Step>> contours;
    Contours(f, contours);
    for (const auto& c : contours) {
        const std::size_t n = c.size();
        for (std::size_t i = 0; n >= 3 && i < n; ++i) {
            const Step& u = c[i];
            const Step& v = c[(i + 1) % n];
            G3Vertex* a = u.from;
            G3Vertex* b = u.to;
            G3Vertex* z = v.to;
            if (v.from != b || !G3TurnsBack(a->GetXYZ(), b->GetXYZ(), z->GetXYZ()))
                continue;
            // The far end of the shorter leg, and the longer leg; legs of
            // one length within the weld end at points the weld takes for
            // one, which is no slit to split.
            G3Vertex* p = a;
            G3Edge* longer = nullptr;
            const double la = Distance(a, b), lz = Distance(b, z);
            if (a != z && lz >= la + kWeld)
                longer = v.edge;
            else if (a != z && la >= lz + kWeld) {
                longer = u.edge;
                p = z;
            } else if (a != z)
                continue;
            if (longer && !s->SplitEdge(longer, p))
                continue;
            // Once split, the walk's steps are stale: this facet is left as
            // it is, as sound as before, when its slit cannot close.
            G3Edge* e1 = nullptr;
            G3Edge* e2 = nullptr;
            const bool closed = SlitAt(f, b, p, &e1, &e2) && CloseSlit(s, f, e1, e2);
            if (closed || longer)
                return closed;
        }
    }
    return false;
}

} // namespace

int G3Surface::ZipFolds()
{
    G3_CHECK_PASS(this, "ZipFolds");
    int zipped = 0;
    bool emptied = false;
    for (int k = 0; k < GetFacetCount(); ++k) {
        G3Facet* f = GetFacet(k);
        if (!f || !G3ContourDoublesBack(f))
            continue;
        for (int guard = f->GetEdgeCount(); guard > 0 && G3ContourDoublesBack(f) && ZipOne(this, f); --guard)
            ++zipped;
        // A facet that was a fold and nothing else is a slit now: its
        // two edges close like the others', and it goes.
        std::vector<std::vector<Step>> contours;
        Contours(f, contours);
        if (contours.size() == 1 && contours[0].size() == 2 &&
            CloseSlit(this, f, contours[0][0].edge, contours[0][1].edge)) {
            emptied = true;
            ++zipped;
        }
    }
    if (emptied)
        RemoveUnusedFacet();
    return zipped;
}
