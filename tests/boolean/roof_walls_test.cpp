// Storeys of walls under a thick roof raised over their outline (hips, some
// gables, an overhang or none), the wall tops flush with the eaves or
// reaching into the roof, turned, moved to a site and rounded to 1e-8 or
// 1e-7, as a model written with that many decimals and read back. The
// roof's lower face rests on the walls' outer top edges (no overhang) or
// passes through them, its hips cross the walls' corner edges, its fascia
// lies in the walls' outer faces: all within the rounding, which the cut,
// a thousand times finer, saw as slivers of overlap or gap. Union,
// intersection and both differences are held to
// vol(A + B) + vol(A * B) = vol(A) + vol(B) and vol(A - B) = vol(A) - vol(A * B)
// (B - A likewise), every result closed with no facets on one another and
// no contour doubling back, and the union sliced in its touches must fill
// it.

#include "sound_solid.h"

#include "Geometry/boolean/G3BooleanCalculator.h"
#include "Geometry/math/GTolerance.h"
#include "Geometry/mesh/G3MeshCheck.h"
#include "Geometry/mesh/G3SurfaceMeasure.h"
#include "roof/roof_support.h"
#include "tests/mesh/mesh_check.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using fixtures::ExpectSliceFills;
using fixtures::Faults;
using fixtures::P;
using GTolerance::kWeld;

// House plans on a 3 x 3 grid (counter-clockwise corners as column and
// row lines): a box, an L, a U, a T, a cross and a Z; the columns and rows
// are 2 to 6 wide.
std::vector<P> Plan(int kind, std::mt19937& rng)
{
    static const std::vector<std::vector<int>> kPlans = {
        {0, 0, 3, 0, 3, 3, 0, 3},
        {0, 0, 3, 0, 3, 1, 1, 1, 1, 3, 0, 3},
        {0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3},
        {0, 0, 3, 0, 3, 1, 2, 1, 2, 3, 1, 3, 1, 1, 0, 1},
        {1, 0, 2, 0, 2, 1, 3, 1, 3, 2, 2, 2, 2, 3, 1, 3, 1, 2, 0, 2, 0, 1, 1, 1},
        {0, 0, 2, 0, 2, 2, 3, 2, 3, 3, 1, 3, 1, 1, 0, 1}};
    double lines[2][4] = {{0}, {0}};
    for (auto& axis : lines)
        for (int k = 1; k < 4; ++k)
            axis[k] = axis[k - 1] + 2 + static_cast<double>(rng() % 5);
    const std::vector<int>& q = kPlans[static_cast<std::size_t>(kind) % kPlans.size()];
    std::vector<P> out;
    for (std::size_t k = 0; k < q.size(); k += 2)
        out.push_back({lines[0][q[k]], lines[1][q[k + 1]], 0});
    return out;
}

// Every corner of s moved by m and rounded to `grid`, planes formed again.
G3Surface* Placed(G3Surface* s, const fixtures::Motion& m, double grid)
{
    for (int k = 0; k < s->GetVertexCount(); ++k) {
        double* x = s->GetVertex(k)->GetXYZ();
        const P y = m.Apply({x[0], x[1], x[2]});
        for (int d = 0; d < 3; ++d)
            x[d] = std::round(y[d] / grid) * grid;
    }
    s->FormPlaneEquation();
    return s;
}

TEST(BooleanRoofsOnWalls, RoundedStoreysUnderThickRoofsKeepTheVolumeIdentities)
{
    std::mt19937 rng(20261211);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (int round = 0; round < 36; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const double far = round % 3 == 0 ? 0.0 : round % 3 == 1 ? 5e5 : 5e6, grid = round / 3 % 2 ? 1e-7 : 1e-8;
        const std::vector<P> c = Plan(round / 6, rng);
        const std::size_t n = c.size();
        std::vector<roof::Pt> outline;
        std::vector<double> pitch;
        for (std::size_t k = 0; k < n; ++k) {
            const P& a = c[(k + n - 1) % n];
            const P& b = c[k];
            const bool gable = std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) <= 4 && rng() % 3 == 0;
            outline.push_back({b[0], b[1]});
            pitch.push_back(roof::Deg(gable ? 90.0 : 25.0 + 5.0 * static_cast<double>(rng() % 4)));
        }
        const double thickness = rng() % 2 ? 0.2 : 0.3, overhang = rng() % 2 ? 0.0 : 0.4;
        const double t = uniform(0.2, 0.4), top = std::vector<double>{0, 0, 0.1, 0.35, 1.5}[rng() % 5];
        const fixtures::Motion m = fixtures::Motion::Turn({0, 0, 1}, uniform(0, 6.3), {far, 0.7 * far, uniform(-1, 1)});
        fixtures::SurfacePtr roofSlab(new G3Surface());
        ASSERT_TRUE(roof::Build(roofSlab.get(), outline, pitch, thickness, overhang));
        roofSlab->RemoveEqualsVertexAndDivideEdges();
        roofSlab->RemoveEqualsNormal();
        roofSlab->RemoveNonManifoldEdges();
        roofSlab->FormPlaneEquation();
        roofSlab->OrientNormals2(true);
        Placed(roofSlab.get(), m, grid);
        ASSERT_EQ("", Faults(roofSlab.get()));
        // A wall inside each outline edge, running on past its ends at
        // reflex corners so that it laps the next one.
        fixtures::SurfacePtr walls;
        for (std::size_t k = 0; k < n; ++k) {
            const P &p = c[(k + n - 1) % n], &a = c[k], &b = c[(k + 1) % n], &q = c[(k + 2) % n];
            auto reflex = [](const P& u, const P& v, const P& w) {
                return (v[0] - u[0]) * (w[1] - v[1]) - (v[1] - u[1]) * (w[0] - v[0]) < 0;
            };
            const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
            const fixtures::Motion along = fixtures::Motion::Turn({0, 0, 1}, std::atan2(b[1] - a[1], b[0] - a[0]), a);
            G3Surface* wall = Placed(fixtures::Box({reflex(p, a, b) ? -t : 0, 0, -2.8},
                                                   {reflex(a, b, q) ? len + t : len, t, top}, false, along)
                                         .release(),
                                     m, grid);
            if (!walls) {
                walls.reset(wall);
                continue;
            }
            G3BooleanCalculator calc;
            walls.reset(calc.Add(walls.release(), wall));
            ASSERT_TRUE(walls) << calc.GetFailureReason();
            ASSERT_EQ("", Faults(walls.get()));
        }
        const double va = G3SurfaceVolume(walls.get()), vb = G3SurfaceVolume(roofSlab.get());
        double v[4];
        for (int op = 0; op < 4; ++op) {
            SCOPED_TRACE(testing::Message() << "op " << op);
            G3Surface* a = walls->Duplicate();
            G3Surface* b = roofSlab->Duplicate();
            G3BooleanCalculator calc;
            fixtures::SurfacePtr r(op == 0   ? calc.Add(a, b)
                                   : op == 1 ? calc.Common(a, b)
                                   : op == 2 ? calc.Sub(a, b)
                                             : calc.Sub(b, a));
            EXPECT_EQ("", calc.GetFailureReason());
            v[op] = r ? G3SurfaceVolume(r.get()) : 0.0;
            if (r) {
                EXPECT_EQ("", Faults(r.get()));
            }
            // The union sliced level with the wall tops and along the
            // first wall's outer face, both planes in its touches.
            if (op == 0 && r) {
                const P o = m.Apply({0, 0, 0}), up = m.Apply({0, 0, 1});
                const double len = std::hypot(c[1][0] - c[0][0], c[1][1] - c[0][1]);
                const P out = m.Apply({(c[1][1] - c[0][1]) / len, (c[0][0] - c[1][0]) / len, 0});
                ExpectSliceFills(r.get(), m.Apply({0, 0, top}), {up[0] - o[0], up[1] - o[1], up[2] - o[2]});
                ExpectSliceFills(r.get(), m.Apply(c[0]), {out[0] - o[0], out[1] - o[1], out[2] - o[2]});
            }
        }
        const double slack = 4 * kWeld * (fixtures::Area(walls.get()) + fixtures::Area(roofSlab.get()));
        EXPECT_NEAR(va + vb, v[0] + v[1], slack);
        EXPECT_NEAR(va - v[1], v[2], slack);
        EXPECT_NEAR(vb - v[1], v[3], slack);
    }
}

// Storeys under their roofs (one mesh each, unions as the boolean above
// made them), sliced in their touches. Level with the wall tops, which are
// the eaves (rounded to 1e-7 at 5e5): the engine once handed back a part
// turned inside out, both parts closed and sound but their volumes adding
// up to -2.67 m³ of the 28.33. Along a wall's outer face, the storey
// turned about a tilted axis (1e-7 at 5e5): the outer part kept that face
// under its cap, the two facets back to back. The slice must fill the
// solid, with sound parts, or be refused.
TEST(BooleanRoofsOnWalls, SlicesInTheirTouchesFillTheStorey)
{
    const struct {
        const char* file;
        double volume;
        double plane[4];
    } kCases[] = {
        {"storey_under_roof.dump", 28.3289, {0, 0, 1, 0.46038905066293623}},
        {"storey_roof_tilted.dump", 61.5367,
         {0.79157549177762121, -0.43834830180276185, -0.42574523735652714, 242357.85407339767}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        G3Surface s;
        ASSERT_TRUE(s.Load((std::string(G3_TEST_DATA_DIR) + "/boolean/data/" + c.file).c_str()));
        s.FormPlaneEquation();
        const double whole = G3SurfaceVolume(&s);
        ASSERT_NEAR(c.volume, whole, 1e-4);
        double plane[4] = {c.plane[0], c.plane[1], c.plane[2], c.plane[3]};
        G3BooleanCalculator calc;
        G3Surface* below = nullptr;
        G3Surface* above = nullptr;
        ASSERT_TRUE(calc.Slice(s.Duplicate(), plane, true, &below, &above, false)) << calc.GetFailureReason();
        fixtures::SurfacePtr lo(below), hi(above);
        EXPECT_EQ("", Faults(lo.get()) + Faults(hi.get()));
        EXPECT_NEAR(whole, G3SurfaceVolume(lo.get()) + G3SurfaceVolume(hi.get()), 1e-6 * whole);
    }
}

}  // namespace
