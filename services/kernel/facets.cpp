// Faceting and rendering: bodies meshed by Open CASCADE's mesher under chord, angle and side
// controls and reported to the host, segment by segment, through the output entries the display
// pass registered (entries 216, 217, 219, 220 and kernel_facet_body), and the kernel's
// resolutions (entry 181).
//
// What the host receives for one body (or face) of the list, its body index k counting from 1:
//   open 2003 {entity}                                         the body segment
//     open 2017 {face}  put 2016 ... (one polygon each)  close 2017     per face
//     put 2024 {edge, ...} per edge that bounds no face (option 27)
//     put 2006 {edge} per edge (wireframe of the render forms)
//     open 2006 {edge}  put 2006 ...  put 2023  close 2006   per run (form A in hidden-line mode)
//   close 2003
// Descriptors start {k, kind, 1, 1006}: the body index, the polygon or line kind, one element,
// and the element visible. Meshing runs to its end before anything is reported, so no host call
// is ever made from inside Open CASCADE.
#include <BRepAdaptor_Curve.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomLProp_SLProps.hxx>
#include <HLRAlgo_EdgeStatus.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_PolyAlgo.hxx>
#include <Geom_Surface.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include <algorithm>
#include <cassert>
#include <array>
#include <cmath>
#include <map>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "services/kernel/geometry_inner.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_inner.h"

namespace {

// ---- Options ------------------------------------------------------------------------------------

// The number of reals each option code takes from its list (0: the code takes no list).
struct OptionShape {
    std::int32_t code;
    std::int32_t reals;
};
constexpr OptionShape OPTION_SHAPES[] = {
    {1, 0},  {2, 0},  {3, 0},   {4, 0},  {5, 0},  {6, 0},  {7, 0},   {8, 0},  {9, 0},  {21, 0},
    {22, 0}, {24, 3}, {25, 0},  {26, 2}, {27, 0}, {29, 2}, {30, 2},  {31, 0}, {32, 0}, {36, 0},
    {37, 0}, {38, 0}, {40, 16}, {42, 1}, {45, 0}, {46, 0}, {48, 15}, {49, 0},
};

// The smallest angle between normals the mesher is asked for, radians: finer angles would cut a
// curved face into millions of facets (a side per 0.03 degrees at 0.0005) without a visible gain.
constexpr double SMALLEST_ANGLE = 0.01;
// The default angle between the normals at the ends of a facet side, radians.
constexpr double DEFAULT_ANGLE = 0.5;
// Without a chord tolerance of the caller's, this part of the body's largest extent.
constexpr double DEFAULT_CHORD_PART = 1e-3;
// Bisection of long sides stops at this many polygons per face, with a warning.
constexpr std::size_t MOST_POLYGONS = 4'000'000;
constinit std::size_t polygon_limit = MOST_POLYGONS;

struct RenderOptions {
    double chord = 0;     // 24: the largest distance of a facet from its face; 0 from body size
    double max_side = 0;  // 24: the longest facet side; 0 for none
    double angle = 0;     // 24 third value or 29: the angle between normals along a side
    double min_side = 0;  // 30: the shortest facet side the mesher makes
    std::int32_t side_limit = 3;  // 26: the most sides of a polygon (the mesher gives triangles)
    bool flags = false;           // 31: per-vertex flags of sides on B-rep edges
    bool normals = false;         // 36: a normal per vertex (kind 3008)
    bool thirds = false;          // 45: a third vector per vertex, the face parameters (3016)
    bool lines = false;           // 27: edges that bound no face are reported as lines
    bool keep = false;            // 25: points inside a face that belong to it are mesh vertices
    bool shaded = false;          // 6: the render forms also report faces as polygons
    bool hidden_mode = false;     // 38: form A draws what the view sees, as merged runs
    bool hidden_style = false;    // 21: the hidden stretches of those runs are reported too
};

// The option codes with their real lists (a value of 0 is no list). 12 for an unknown code or a
// code whose values are missing; 10 or 11 for a value that is not a real list.
std::int32_t options_read(std::int32_t count, const std::int32_t* codes, const std::int32_t* values,
                          RenderOptions* options) {
    if (count < 0 || (count > 0 && (codes == nullptr || values == nullptr)))
        return KERNEL_BAD_ARGUMENT;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto* shape = std::find_if(std::begin(OPTION_SHAPES), std::end(OPTION_SHAPES),
                                         [&](const OptionShape& s) { return s.code == codes[i]; });
        if (shape == std::end(OPTION_SHAPES)) return KERNEL_BAD_ARGUMENT;
        std::vector<double> reals(static_cast<std::size_t>(shape->reals), 0.0);
        if (shape->reals > 0) {
            std::int32_t code = KERNEL_OK;
            const List* list = list_of(values[i], &code);
            if (list == nullptr) return code;
            if (list->kind != KERNEL_LIST_REALS || list->reals.empty()) return KERNEL_BAD_ARGUMENT;
            std::copy_n(list->reals.begin(), std::min(list->reals.size(), reals.size()),
                        reals.begin());
        }
        switch (codes[i]) {
            case 6:
                options->shaded = true;
                break;
            case 24:
                options->chord = reals[0];
                options->max_side = reals[1];
                if (reals[2] > 0) options->angle = std::max(reals[2], SMALLEST_ANGLE);
                break;
            case 25:
                options->keep = true;
                break;
            case 26: {
                const double limit = std::round(reals[0]);
                if (!(limit >= 3 && limit <= 100)) return KERNEL_BAD_ARGUMENT;
                options->side_limit = static_cast<std::int32_t>(limit);
                break;
            }
            case 27:
                options->lines = true;
                break;
            case 29:
                if (reals[0] > 0) options->angle = std::max(reals[0], SMALLEST_ANGLE);
                break;
            case 30:
                options->min_side = std::max(reals[0], 0.0);
                break;
            case 31:
                options->flags = true;
                break;
            case 36:
                options->normals = true;
                break;
            case 45:
                options->thirds = true;
                break;
            case 21:
                options->hidden_style = true;
                break;
            case 38:
                options->hidden_mode = true;
                break;
            default:  // the view and projection options of the render forms
                break;
        }
    }
    return KERNEL_OK;
}

// ---- What is rendered ---------------------------------------------------------------------------

struct TaggedShape {
    TopoDS_Shape shape;
    kernel_tag tag = 0;
};

// One body (or entity of a body) of the list, with what the output needs of it, copied out of
// the table: host callbacks may make or delete kernel objects while it is reported.
struct RenderItem {
    kernel_tag tag = 0;
    std::int32_t index = 0;  // the body index of the descriptors, from 1
    TopoDS_Shape shape;
    std::vector<TaggedShape> faces;  // in the body's order
    std::vector<TaggedShape> edges;
    gp_Trsf transform;
    bool moved = false;
};

std::int32_t transform_read(kernel_tag tag, gp_Trsf* out, bool* moved, std::int32_t* code) {
    *moved = false;
    if (tag == 0) return KERNEL_OK;
    const gp_Trsf* transform = transform_of(tag, code);
    if (transform == nullptr) return *code;
    *out = *transform;
    *moved = true;
    return KERNEL_OK;
}

// The items of a body list (a tag list, or one tag) under a transform, a list of transforms in
// step with the bodies (0 for none), or 0.
std::int32_t items_read(kernel_tag bodies, kernel_tag transforms, std::vector<RenderItem>* items) {
    std::int32_t code = KERNEL_OK;
    std::vector<kernel_tag> tags;
    if (tag_kind(bodies) == kobj::list) {
        const List* list = list_of(bodies, &code);
        if (list->kind != KERNEL_LIST_TAGS) return KERNEL_WRONG_KIND;
        tags = list->words;
    } else {
        tags.push_back(bodies);
    }
    std::vector<kernel_tag> moves(tags.size(), 0);
    if (tag_kind(transforms) == kobj::list) {
        const List* list = list_of(transforms, &code);
        if (list->kind != KERNEL_LIST_TAGS) return KERNEL_WRONG_KIND;
        for (std::size_t i = 0; i < moves.size() && i < list->words.size(); ++i)
            moves[i] = list->words[i];
    } else {
        std::fill(moves.begin(), moves.end(), transforms);
    }
    for (std::size_t i = 0; i < tags.size(); ++i) {
        TopoRef ref{};
        if (!topo_of(tags[i], &ref, &code)) return code;
        RenderItem item;
        item.tag = tags[i];
        item.index = static_cast<std::int32_t>(i + 1);
        item.shape = entity_shape(ref);
        if (transform_read(moves[i], &item.transform, &item.moved, &code) != KERNEL_OK) return code;
        TopTools_IndexedMapOfShape faces, edges;
        TopExp::MapShapes(item.shape, TopAbs_FACE, faces);
        TopExp::MapShapes(item.shape, TopAbs_EDGE, edges);
        for (const TopoItem& face : ref.body->items[topo_index(kobj::face)])
            if (faces.Contains(face.shape)) item.faces.push_back({face.shape, face.tag});
        for (const TopoItem& edge : ref.body->items[topo_index(kobj::edge)])
            if (edges.Contains(edge.shape)) item.edges.push_back({edge.shape, edge.tag});
        items->push_back(std::move(item));
    }
    return KERNEL_OK;
}

// ---- Output to the host -------------------------------------------------------------------------

// The three output entries with the state of one call: a reply other than 0 stops the output,
// and so does a host callback that raised a program error.
class Output {
public:
    explicit Output(kernel_output_entries entries) : entries_(entries) {}
    bool stopped() const { return stopped_; }

    void open(std::int32_t type, std::int32_t tag, std::int32_t index) {
        std::int32_t words[2] = {tag, index};
        send(entries_.open, type, words, 1, nullptr, 0, words + 1, 1);
    }
    void close(std::int32_t type, std::int32_t tag, std::int32_t index) {
        std::int32_t words[2] = {tag, index};
        send(entries_.close, type, words, 1, nullptr, 0, words + 1, 1);
    }
    // geometry_count is what the host is told: points (3 doubles) or doubles, by kind.
    void put(std::int32_t type, std::vector<std::int32_t>& tags, std::vector<double>& geometry,
             std::int32_t geometry_count, std::vector<std::int32_t>& descriptors) {
        send(entries_.put, type, tags.data(), static_cast<std::int32_t>(tags.size()),
             geometry.data(), geometry_count, descriptors.data(),
             static_cast<std::int32_t>(descriptors.size()));
    }

private:
    void send(kernel_segment_entry entry, std::int32_t type, std::int32_t* tags,
              std::int32_t tag_count, double* geometry, std::int32_t geometry_count,
              std::int32_t* descriptors, std::int32_t descriptor_count) {
        if (stopped_ || entry == nullptr) return;
        std::int32_t reply = 0;
        if (!host_call([&] {
                entry(&type, &tag_count, tags, &geometry_count, geometry, &descriptor_count,
                      descriptors, &reply);
            }) ||
            reply != 0)
            stopped_ = true;
    }

    kernel_output_entries entries_;
    bool stopped_ = false;
};

// ---- Meshing ------------------------------------------------------------------------------------

// Meshes a shape and takes the meshes off it again when done, so that a body never keeps one
// (its stored form and later faceting with other controls stay as they were).
class ShapeMesh {
public:
    ShapeMesh(const TopoDS_Shape& shape, const RenderOptions& options, double chord)
        : shape_(shape) {
        BRepTools::Clean(shape_);
        IMeshTools_Parameters parameters;
        parameters.Deflection = chord;
        parameters.Angle = options.angle > 0 ? options.angle : DEFAULT_ANGLE;
        if (options.min_side > 0) parameters.MinSize = options.min_side;
        parameters.InParallel = Standard_False;
        parameters.InternalVerticesMode = options.keep ? Standard_True : Standard_False;
        parameters.AllowQualityDecrease = Standard_True;
        BRepMesh_IncrementalMesh mesher(shape_, parameters);
    }
    ~ShapeMesh() { BRepTools::Clean(shape_, /*theForce=*/Standard_True); }
    ShapeMesh(const ShapeMesh&) = delete;
    ShapeMesh& operator=(const ShapeMesh&) = delete;

private:
    TopoDS_Shape shape_;
};

// The chord tolerance of a call: the caller's, or a part of the largest extent of the shape.
double chord_for(const TopoDS_Shape& shape, const RenderOptions& options) {
    if (options.chord > 0) return options.chord;
    Bnd_Box box;
    BRepBndLib::Add(shape, box, /*useTriangulation=*/false);
    if (box.IsVoid()) return DEFAULT_CHORD_PART;
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    box.Get(x0, y0, z0, x1, y1, z1);
    const double extent = std::max({x1 - x0, y1 - y0, z1 - z0});
    return extent > 0 ? extent * DEFAULT_CHORD_PART : DEFAULT_CHORD_PART;
}

// The vertices of one body's facets: a point on a B-rep edge or vertex is one vertex for every
// face that meets there, so neighbouring faces share their edge vertices exactly.
class VertexTable {
public:
    VertexTable(std::size_t edges, std::size_t vertices)
        : on_edge_(edges), at_vertex_(vertices, -1) {}

    std::int32_t at_vertex(std::int32_t vertex, const gp_Pnt& position) {
        std::int32_t& id = at_vertex_[static_cast<std::size_t>(vertex)];
        if (id < 0) id = add(position);
        return id;
    }
    // The vertex at a parameter of an edge; position() makes its point when it is new.
    template <typename Position>
    std::int32_t on_edge(std::int32_t edge, double parameter, Position&& position) {
        auto& nodes = on_edge_[static_cast<std::size_t>(edge)];
        const auto found = nodes.find(parameter);
        if (found != nodes.end()) return found->second;
        const std::int32_t id = add(position());
        nodes.emplace(parameter, id);
        return id;
    }
    std::int32_t add(const gp_Pnt& position) {
        positions_.push_back(position);
        return static_cast<std::int32_t>(positions_.size() - 1);
    }
    const gp_Pnt& position(std::int32_t id) const {
        return positions_[static_cast<std::size_t>(id)];
    }

private:
    std::vector<gp_Pnt> positions_;
    std::vector<std::map<double, std::int32_t>> on_edge_;
    std::vector<std::int32_t> at_vertex_;
};

// A node of a face's mesh: its vertex and its parameters on the face's surface.
struct Node {
    std::int32_t vertex = -1;
    gp_Pnt2d uv;
};

// A side of the mesh on an edge of the face: the edge and the edge's parameters at the side's
// two nodes (in the order of the key's nodes: smaller node first).
struct BoundarySide {
    std::int32_t edge = -1;
    TopoDS_Edge oriented;  // as the face uses it (a seam has one per side)
    double first = 0, last = 0;
};

std::uint64_t side_key(std::int32_t a, std::int32_t b) {
    const auto low = static_cast<std::uint32_t>(std::min(a, b));
    const auto high = static_cast<std::uint32_t>(std::max(a, b));
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// The facets of one face, as triangles of nodes in the face's own sense.
struct FaceMesh {
    std::vector<Node> nodes;
    std::vector<std::array<std::int32_t, 3>> triangles;
    std::unordered_map<std::uint64_t, BoundarySide> boundary;
    bool made = false;    // the mesher gave the face a mesh
    bool capped = false;  // bisection stopped at the polygon limit
};

class BodyMesher {
public:
    BodyMesher(const RenderItem& item, const RenderOptions& options)
        : options_(options), vertices_(0, 0) {
        TopExp::MapShapes(item.shape, TopAbs_EDGE, edges_);
        TopExp::MapShapes(item.shape, TopAbs_VERTEX, brep_vertices_);
        vertices_ = VertexTable(static_cast<std::size_t>(edges_.Extent()),
                                static_cast<std::size_t>(brep_vertices_.Extent()));
    }

    FaceMesh face(const TopoDS_Face& face);
    const gp_Pnt& position(std::int32_t vertex) const { return vertices_.position(vertex); }

private:
    std::int32_t end_vertex(const TopoDS_Edge& edge, bool first, const gp_Pnt& fallback);
    void sides_bisect(const TopoDS_Face& face, const Handle(Geom_Surface) & surface,
                      const gp_Trsf& place, FaceMesh* mesh);

    const RenderOptions& options_;
    TopTools_IndexedMapOfShape edges_, brep_vertices_;
    VertexTable vertices_;
};

std::int32_t BodyMesher::end_vertex(const TopoDS_Edge& edge, bool first, const gp_Pnt& fallback) {
    const TopoDS_Vertex vertex = first ? TopExp::FirstVertex(edge) : TopExp::LastVertex(edge);
    const int index = vertex.IsNull() ? 0 : brep_vertices_.FindIndex(vertex);
    if (index == 0) return vertices_.add(fallback);
    return vertices_.at_vertex(index - 1, fallback);
}

FaceMesh BodyMesher::face(const TopoDS_Face& face) {
    FaceMesh mesh;
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
    if (triangulation.IsNull() || triangulation->NbTriangles() == 0) return mesh;
    mesh.made = true;
    const gp_Trsf place = location.Transformation();
    const int count = triangulation->NbNodes();
    mesh.nodes.resize(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i)
        mesh.nodes[static_cast<std::size_t>(i - 1)].uv = triangulation->UVNode(i);

    // Nodes on the face's edges become the edge's shared vertices.
    for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        const Handle(Poly_PolygonOnTriangulation) polygon =
            BRep_Tool::PolygonOnTriangulation(edge, triangulation, location);
        if (polygon.IsNull() || !polygon->HasParameters()) continue;
        const std::int32_t e = edges_.FindIndex(edge) - 1;
        const bool degenerate = BRep_Tool::Degenerated(edge);
        const int n = polygon->NbNodes();
        double first = 0, last = 0;
        BRep_Tool::Range(edge, first, last);
        std::int32_t degenerate_vertex = -1;
        for (int k = 1; k <= n; ++k) {
            const int local = polygon->Node(k);
            const double t = polygon->Parameter(k);
            Node& node = mesh.nodes[static_cast<std::size_t>(local - 1)];
            const gp_Pnt at = triangulation->Node(local).Transformed(place);
            if (degenerate) {
                if (degenerate_vertex < 0) degenerate_vertex = end_vertex(edge, true, at);
                node.vertex = degenerate_vertex;
            } else if (k == 1 || k == n) {
                node.vertex = end_vertex(edge, std::abs(t - first) <= std::abs(t - last), at);
            } else {
                node.vertex = vertices_.on_edge(e, t, [&] { return at; });
            }
            if (k > 1 && !degenerate)
                mesh.boundary[side_key(polygon->Node(k - 1) - 1, local - 1)] =
                    polygon->Node(k - 1) < local
                        ? BoundarySide{e, edge, polygon->Parameter(k - 1), t}
                        : BoundarySide{e, edge, t, polygon->Parameter(k - 1)};
        }
    }
    for (int i = 1; i <= count; ++i) {
        Node& node = mesh.nodes[static_cast<std::size_t>(i - 1)];
        if (node.vertex < 0) node.vertex = vertices_.add(triangulation->Node(i).Transformed(place));
    }

    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    mesh.triangles.reserve(static_cast<std::size_t>(triangulation->NbTriangles()));
    for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
        int a = 0, b = 0, c = 0;
        triangulation->Triangle(t).Get(a, b, c);
        if (reversed) std::swap(b, c);
        mesh.triangles.push_back({a - 1, b - 1, c - 1});
    }
    if (options_.max_side > 0) {
        TopLoc_Location surface_location;
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, surface_location);
        sides_bisect(face, surface, surface_location.Transformation(), &mesh);
    }
    return mesh;
}

// Sides longer than the longest side allowed are cut in two, again and again. A side on an edge
// is cut at the middle of its edge parameters, the point taken on the edge's curve: every face
// that meets there cuts it alike and shares the new vertex. Any other side is cut at the middle
// of its face parameters.
void BodyMesher::sides_bisect(const TopoDS_Face& face, const Handle(Geom_Surface) & surface,
                              const gp_Trsf& place, FaceMesh* mesh) {
    const double longest = options_.max_side;
    std::unordered_map<std::uint64_t, std::array<std::int32_t, 2>> users;  // side -> triangles
    auto length = [&](std::int32_t a, std::int32_t b) {
        return position(mesh->nodes[static_cast<std::size_t>(a)].vertex)
            .Distance(position(mesh->nodes[static_cast<std::size_t>(b)].vertex));
    };
    std::queue<std::pair<std::int32_t, std::int32_t>> waiting;
    auto note = [&](std::int32_t a, std::int32_t b, std::int32_t triangle) {
        auto [at, fresh] = users.try_emplace(side_key(a, b), std::array<std::int32_t, 2>{-1, -1});
        (at->second[0] < 0 ? at->second[0] : at->second[1]) = triangle;
        if (fresh && length(a, b) > longest) waiting.push({a, b});
    };
    auto forget = [&](std::int32_t a, std::int32_t b, std::int32_t triangle) {
        auto& pair = users[side_key(a, b)];
        for (std::int32_t& t : pair)
            if (t == triangle) t = -1;
    };
    for (std::size_t t = 0; t < mesh->triangles.size(); ++t) {
        const auto& tri = mesh->triangles[t];
        for (int k = 0; k < 3; ++k) note(tri[k], tri[(k + 1) % 3], static_cast<std::int32_t>(t));
    }

    while (!waiting.empty()) {
        const auto [a, b] = waiting.front();
        waiting.pop();
        if (mesh->triangles.size() >= polygon_limit) {
            mesh->capped = true;
            return;
        }
        const std::uint64_t key = side_key(a, b);
        const auto found_users = users.find(key);
        if (found_users == users.end()) continue;
        const auto sharing = found_users->second;
        users.erase(found_users);

        // The middle node.
        Node middle;
        const auto boundary = mesh->boundary.find(key);
        const std::int32_t low = std::min(a, b), high = std::max(a, b);
        if (boundary != mesh->boundary.end()) {
            const BoundarySide side = boundary->second;
            mesh->boundary.erase(boundary);
            const double t = 0.5 * (side.first + side.last);
            middle.vertex = vertices_.on_edge(
                side.edge, t, [&] { return BRepAdaptor_Curve(side.oriented).Value(t); });
            double f = 0, l = 0;
            const Handle(Geom2d_Curve) on_face =
                BRep_Tool::CurveOnSurface(side.oriented, face, f, l);
            middle.uv = on_face.IsNull()
                            ? gp_Pnt2d(0.5 * (mesh->nodes[low].uv.XY() + mesh->nodes[high].uv.XY()))
                            : on_face->Value(t);
            const auto m = static_cast<std::int32_t>(mesh->nodes.size());
            mesh->boundary[side_key(low, m)] = {side.edge, side.oriented, side.first, t};
            mesh->boundary[side_key(m, high)] = {side.edge, side.oriented, side.last, t};
        } else {
            middle.uv = gp_Pnt2d(0.5 * (mesh->nodes[static_cast<std::size_t>(a)].uv.XY() +
                                        mesh->nodes[static_cast<std::size_t>(b)].uv.XY()));
            middle.vertex =
                vertices_.add(surface->Value(middle.uv.X(), middle.uv.Y()).Transformed(place));
        }
        const auto m = static_cast<std::int32_t>(mesh->nodes.size());
        mesh->nodes.push_back(middle);

        // Each triangle on the side becomes two, in the same sense.
        for (const std::int32_t t : sharing) {
            if (t < 0) continue;
            auto tri = mesh->triangles[static_cast<std::size_t>(t)];
            int k = 0;
            while (
                !((tri[k] == a && tri[(k + 1) % 3] == b) || (tri[k] == b && tri[(k + 1) % 3] == a)))
                ++k;
            const std::int32_t p = tri[k], q = tri[(k + 1) % 3], r = tri[(k + 2) % 3];
            const auto second = static_cast<std::int32_t>(mesh->triangles.size());
            mesh->triangles[static_cast<std::size_t>(t)] = {p, m, r};
            mesh->triangles.push_back({m, q, r});
            forget(q, r, t);
            note(q, r, second);
            note(p, m, t);
            note(m, q, second);
            note(m, r, t);
            note(m, r, second);
        }
    }
}

// ---- Reporting faces ----------------------------------------------------------------------------

// The unit normals of a face's nodes in the face's sense (null where the surface has none).
class NodeNormals {
public:
    NodeNormals(const TopoDS_Face& face) : reversed_(face.Orientation() == TopAbs_REVERSED) {
        TopLoc_Location location;
        surface_ = BRep_Tool::Surface(face, location);
        place_ = location.Transformation();
        GeomAdaptor_Surface adaptor(surface_);
        if (adaptor.GetType() == GeomAbs_Plane) {
            plane_ = adaptor.Plane().Axis().Direction().Transformed(place_);
            if (!adaptor.Plane().Direct()) plane_.Reverse();
            planar_ = true;
        }
    }
    bool at(const gp_Pnt2d& uv, gp_Dir* normal) const {
        if (planar_) {
            *normal = plane_;
        } else {
            GeomLProp_SLProps props(surface_, uv.X(), uv.Y(), 1, Precision::Confusion());
            if (!props.IsNormalDefined()) return false;
            *normal = props.Normal().Transformed(place_);
        }
        if (reversed_) normal->Reverse();
        return true;
    }

private:
    Handle(Geom_Surface) surface_;
    gp_Trsf place_;
    bool reversed_ = false;
    bool planar_ = false;
    gp_Dir plane_;
};

void put_vector(std::vector<double>* out, const gp_XYZ& xyz) {
    out->insert(out->end(), {xyz.X(), xyz.Y(), xyz.Z()});
}

// Reports the facets of one face inside its face segment.
void face_report(Output& out, const RenderItem& item, const TaggedShape& face,
                 const BodyMesher& mesher, const FaceMesh& mesh, const RenderOptions& options) {
    const TopoDS_Face& shape = TopoDS::Face(face.shape);
    std::vector<std::int32_t> descriptors = {item.index, 0, 1, FACET_ELEMENT_VISIBLE};
    out.open(FACET_SEGMENT_FACE, face.tag, item.index);
    if (!mesh.made || mesh.capped) {
        // The warning names the kind of the face's surface.
        std::vector<std::int32_t> tags = {face.tag};
        std::vector<double> none;
        descriptors[1] = surface_kind(BRep_Tool::Surface(shape));
        out.put(mesh.made ? FACET_SEGMENT_WARNING : FACET_SEGMENT_FAILED_FACE, tags, none, 0,
                descriptors);
    }
    const bool thirds = options.thirds;
    const bool normals = options.normals || thirds;
    descriptors[1] = thirds    ? FACET_RECORD_PARAMETERS
                     : normals ? FACET_RECORD_NORMALS
                               : FACET_RECORD_POSITIONS;
    const NodeNormals normal_of(shape);
    std::vector<std::int32_t> tags(4);
    std::vector<double> geometry;
    const std::int32_t vectors = 3 * (1 + (normals ? 1 : 0) + (thirds ? 1 : 0));
    for (const auto& triangle : mesh.triangles) {
        if (out.stopped()) return;
        const Node* nodes[3];
        for (int k = 0; k < 3; ++k) nodes[k] = &mesh.nodes[static_cast<std::size_t>(triangle[k])];
        if (nodes[0]->vertex == nodes[1]->vertex || nodes[1]->vertex == nodes[2]->vertex ||
            nodes[2]->vertex == nodes[0]->vertex)
            continue;  // collapsed at a pole or apex
        gp_Pnt at[3];
        for (int k = 0; k < 3; ++k) at[k] = mesher.position(nodes[k]->vertex);
        const gp_Vec across = gp_Vec(at[0], at[1]).Crossed(gp_Vec(at[0], at[2]));
        if (across.Magnitude() <= gp::Resolution()) continue;
        geometry.clear();
        tags[0] = face.tag;
        for (int k = 0; k < 3; ++k) {
            tags[static_cast<std::size_t>(k) + 1] =
                options.flags && mesh.boundary.count(side_key(triangle[(k + 2) % 3], triangle[k]))
                    ? 1
                    : 0;
            put_vector(&geometry,
                       item.moved ? at[k].Transformed(item.transform).XYZ() : at[k].XYZ());
        }
        if (normals) {
            for (int k = 0; k < 3; ++k) {
                gp_Dir normal(across);
                if (!normal_of.at(nodes[k]->uv, &normal)) normal = gp_Dir(across);
                if (item.moved) normal.Transform(item.transform);
                put_vector(&geometry, normal.XYZ());
            }
        }
        if (thirds)
            for (int k = 0; k < 3; ++k)
                put_vector(&geometry, gp_XYZ(nodes[k]->uv.X(), nodes[k]->uv.Y(), 0));
        out.put(FACET_SEGMENT_POLYGON, tags, geometry, vectors, descriptors);
    }
    out.close(FACET_SEGMENT_FACE, face.tag, item.index);
}

// ---- Reporting edges ----------------------------------------------------------------------------

// Points along an edge within the chord and angle controls.
std::vector<gp_Pnt> edge_points(const TopoDS_Edge& edge, double chord, double angle) {
    BRepAdaptor_Curve curve(edge);
    GCPnts_TangentialDeflection points(curve, angle, chord);
    std::vector<gp_Pnt> out;
    for (int i = 1; i <= points.NbPoints(); ++i) out.push_back(points.Value(i));
    if (edge.Orientation() == TopAbs_REVERSED) std::reverse(out.begin(), out.end());
    return out;
}

// The edges that bound no face, as lines of points.
void lines_report(Output& out, const RenderItem& item, double chord, const RenderOptions& options) {
    TopTools_IndexedDataMapOfShapeListOfShape faces_of;
    TopExp::MapShapesAndAncestors(item.shape, TopAbs_EDGE, TopAbs_FACE, faces_of);
    for (const TaggedShape& edge : item.edges) {
        if (out.stopped()) return;
        const int at = faces_of.FindIndex(edge.shape);
        if ((at > 0 && !faces_of(at).IsEmpty()) || BRep_Tool::Degenerated(TopoDS::Edge(edge.shape)))
            continue;
        std::vector<double> geometry;
        for (const gp_Pnt& p : edge_points(TopoDS::Edge(edge.shape), chord,
                                           options.angle > 0 ? options.angle : DEFAULT_ANGLE))
            put_vector(&geometry, item.moved ? p.Transformed(item.transform).XYZ() : p.XYZ());
        std::vector<std::int32_t> tags = {edge.tag};
        const bool closed = BRep_Tool::IsClosed(TopoDS::Edge(edge.shape));
        std::vector<std::int32_t> descriptors = {
            item.index, closed ? FACET_LINE_CLOSED_EDGE : FACET_LINE_OPEN_EDGE, 1,
            FACET_ELEMENT_VISIBLE};
        out.put(FACET_SEGMENT_LINES, tags, geometry, static_cast<std::int32_t>(geometry.size() / 3),
                descriptors);
    }
}

// One edge as a drawn curve in model space: a line, a circle or ellipse (or an arc of one), or
// points along it. Counts below kind 3006 are in doubles, from 3006 on in points.
std::int32_t edge_drawing(const TopoDS_Edge& edge, const gp_Trsf* transform, double chord,
                          double angle, std::vector<double>* geometry, std::int32_t* count) {
    BRepAdaptor_Curve curve(edge);
    double t0 = curve.FirstParameter(), t1 = curve.LastParameter();
    if (edge.Orientation() == TopAbs_REVERSED) std::swap(t0, t1);
    const double scale = transform == nullptr ? 1.0 : std::abs(transform->ScaleFactor());
    auto point = [&](const gp_Pnt& p) {
        put_vector(geometry, transform == nullptr ? p.XYZ() : p.Transformed(*transform).XYZ());
    };
    auto direction = [&](gp_Dir d) {
        if (transform != nullptr) d.Transform(*transform);
        put_vector(geometry, d.XYZ());
    };
    const bool full = BRep_Tool::IsClosed(edge) &&
                      std::abs(std::abs(t1 - t0) - 2 * M_PI) <= Precision::PConfusion();
    switch (curve.GetType()) {
        case GeomAbs_Line:
            point(curve.Value(t0));
            point(curve.Value(t1));
            *count = 6;
            return FACET_LINE_SEGMENT;
        case GeomAbs_Circle: {
            gp_Circ circle = curve.Circle();
            // An arc runs counter-clockwise about the axis from its start to its end.
            if (t1 < t0) circle.SetAxis(circle.Axis().Reversed());
            point(circle.Location());
            direction(circle.Axis().Direction());
            geometry->push_back(circle.Radius() * scale);
            if (full) {
                *count = 7;
                return FACET_LINE_CIRCLE;
            }
            point(curve.Value(t0));
            point(curve.Value(t1));
            *count = 13;
            return FACET_LINE_ARC;
        }
        case GeomAbs_Ellipse: {
            gp_Elips ellipse = curve.Ellipse();
            gp_Dir normal = ellipse.Axis().Direction();
            if (t1 < t0) normal.Reverse();
            point(ellipse.Location());
            direction(normal);
            direction(ellipse.XAxis().Direction());
            geometry->insert(geometry->end(),
                             {ellipse.MajorRadius() * scale, ellipse.MinorRadius() * scale});
            if (full) {
                *count = 11;
                return FACET_LINE_ELLIPSE;
            }
            point(curve.Value(t0));
            point(curve.Value(t1));
            *count = 17;
            return FACET_LINE_ELLIPTIC_ARC;
        }
        default:
            for (const gp_Pnt& p : edge_points(edge, chord, angle)) point(p);
            *count = static_cast<std::int32_t>(geometry->size() / 3);
            return FACET_LINE_POLYLINE;
    }
}

// The view matrix of forms A and B: 16 doubles by rows taking model points into the view.
struct ViewMatrix {
    double m[16];
    gp_XYZ apply(const gp_XYZ& p) const {
        const double w = m[12] * p.X() + m[13] * p.Y() + m[14] * p.Z() + m[15];
        const double s = w != 0 ? 1.0 / w : 1.0;
        return gp_XYZ((m[0] * p.X() + m[1] * p.Y() + m[2] * p.Z() + m[3]) * s,
                      (m[4] * p.X() + m[5] * p.Y() + m[6] * p.Z() + m[7]) * s,
                      (m[8] * p.X() + m[9] * p.Y() + m[10] * p.Z() + m[11]) * s);
    }
};

// The edges of an item drawn in model space as curve items (2006).
void edges_report(Output& out, const RenderItem& item, double chord, const RenderOptions& options) {
    const double angle = options.angle > 0 ? options.angle : DEFAULT_ANGLE;
    for (const TaggedShape& edge : item.edges) {
        if (out.stopped()) return;
        const TopoDS_Edge& shape = TopoDS::Edge(edge.shape);
        if (BRep_Tool::Degenerated(shape)) continue;
        std::vector<double> geometry;
        std::int32_t count = 0;
        std::vector<std::int32_t> tags = {edge.tag};
        const std::int32_t kind = edge_drawing(shape, item.moved ? &item.transform : nullptr,
                                               chord, angle, &geometry, &count);
        std::vector<std::int32_t> descriptors = {item.index, kind, 1, FACET_ELEMENT_VISIBLE, 0};
        out.put(FACET_SEGMENT_CURVE, tags, geometry, count, descriptors);
    }
}

// ---- Hidden lines -------------------------------------------------------------------------------
// The projection form (219) draws what the view sees of a body: its edges and the outlines of its
// curved faces, cut into the stretches the body's own faces hide and those they leave visible.
// Open CASCADE's hidden-line removal on the body's mesh finds them in the view's frame; each
// stretch keeps the kernel entity it lies on (the edge, or the face of an outline), and its
// points are the body's points taken through the caller's view matrix with the depth dropped.
// Stretches of one source that follow each other become one polyline.

// A piece of what the view sees, in view coordinates (depth 0).
struct ProjectedPiece {
    kernel_tag source = 0;
    bool hidden = false;
    std::vector<gp_XYZ> points;
};

// Pieces shorter than this part of the piece they come from are dropped: they are where the
// hidden-line removal's tolerances meet, not stretches of the drawing.
constexpr double PIECE_SHORTEST_PART = 1e-9;

// The direction the view looks in, from the view matrix: its first two rows made orthonormal, the
// third their cross product; the hidden-line removal looks along the third row's negative, so a
// larger third coordinate is nearer the viewer. False for a matrix whose rows give no frame.
bool hidden_line_projector(const ViewMatrix& view, HLRAlgo_Projector* out) {
    gp_Vec x(view.m[0], view.m[1], view.m[2]);
    gp_Vec y(view.m[4], view.m[5], view.m[6]);
    if (x.Magnitude() <= KERNEL_LINEAR_RESOLUTION) return false;
    x.Normalize();
    y -= x * y.Dot(x);
    if (y.Magnitude() <= KERNEL_LINEAR_RESOLUTION) return false;
    y.Normalize();
    const gp_Vec z = x.Crossed(y);
    gp_Trsf frame;
    frame.SetValues(x.X(), x.Y(), x.Z(), 0, y.X(), y.Y(), y.Z(), 0, z.X(), z.Y(), z.Z(), 0);
    *out = HLRAlgo_Projector(frame, /*Persp=*/Standard_False, /*Focus=*/0.0);
    return true;
}

// The kernel tags of the body's edges and faces by their topology (locations aside).
std::unordered_map<const void*, kernel_tag> hidden_line_sources(const RenderItem& item) {
    std::unordered_map<const void*, kernel_tag> tags;
    for (const TaggedShape& face : item.faces) tags.emplace(face.shape.TShape().get(), face.tag);
    for (const TaggedShape& edge : item.edges) tags.emplace(edge.shape.TShape().get(), edge.tag);
    return tags;
}

// Adds the stretch [from, to] of the segment p0-p1 (model points) as a piece: in view
// coordinates with the depth dropped when projected, else in model coordinates.
void hidden_line_stretch(const ViewMatrix& view, bool projected, const gp_XYZ& p0,
                         const gp_XYZ& p1, double from, double to, kernel_tag source, bool hidden,
                         std::vector<ProjectedPiece>* pieces) {
    if (to - from <= PIECE_SHORTEST_PART) return;
    ProjectedPiece piece;
    piece.source = source;
    piece.hidden = hidden;
    for (const double t : {from, to}) {
        const gp_XYZ model = p0 + (p1 - p0) * t;
        if (!projected) {
            piece.points.push_back(model);
            continue;
        }
        const gp_XYZ at = view.apply(model);
        piece.points.emplace_back(at.X(), at.Y(), 0.0);
    }
    pieces->push_back(std::move(piece));
}

// Joins each piece to the one before when they share source and visibility and it starts where
// that one ends.
std::vector<ProjectedPiece> hidden_line_runs(std::vector<ProjectedPiece> pieces) {
    std::vector<ProjectedPiece> runs;
    for (ProjectedPiece& piece : pieces) {
        if (!runs.empty()) {
            ProjectedPiece& last = runs.back();
            if (last.source == piece.source && last.hidden == piece.hidden &&
                (last.points.back() - piece.points.front()).Modulus() <=
                    KERNEL_LINEAR_RESOLUTION) {
                last.points.push_back(piece.points.back());
                continue;
            }
        }
        runs.push_back(std::move(piece));
    }
    return runs;
}

// What the view sees of the item, piece by piece in the order of the hidden-line removal,
// computed whole before anything is reported. Smooth edges between faces (tangent edges and
// seams) are left out unless they lie on an outline.
std::vector<ProjectedPiece> hidden_line_pieces(const RenderItem& item, double chord,
                                               const RenderOptions& options,
                                               const ViewMatrix& view, bool projected) {
    HLRAlgo_Projector projector;
    const bool framed = hidden_line_projector(view, &projector);
    assert(framed && "the call refuses a view matrix without a frame before any output");
    (void)framed;
    const TopoDS_Shape shape =
        item.moved ? item.shape.Moved(TopLoc_Location(item.transform)) : item.shape;
    const ShapeMesh meshed(shape, options, chord);
    Handle(HLRBRep_PolyAlgo) algo = new HLRBRep_PolyAlgo();
    algo->Projector(projector);
    algo->Load(shape);
    algo->Update();
    const std::unordered_map<const void*, kernel_tag> sources = hidden_line_sources(item);
    std::vector<ProjectedPiece> pieces;
    for (algo->InitHide(); algo->MoreHide(); algo->NextHide()) {
        HLRAlgo_EdgeStatus status;
        TopoDS_Shape source;
        Standard_Boolean smooth = Standard_False, sewn = Standard_False;
        Standard_Boolean outline = Standard_False, inside = Standard_False;
        const HLRAlgo_BiPoint::PointsT& points =
            algo->Hide(status, source, smooth, sewn, outline, inside);
        if ((smooth || sewn) && !outline) continue;
        const auto found = source.IsNull() ? sources.end() : sources.find(source.TShape().get());
        const kernel_tag tag = found != sources.end() ? found->second : item.tag;
        double reached = 0;
        for (Standard_Integer k = 1; k <= status.NbVisiblePart(); ++k) {
            double start = 0, end = 0;
            Standard_ShortReal start_tolerance = 0, end_tolerance = 0;
            status.VisiblePart(k, start, start_tolerance, end, end_tolerance);
            hidden_line_stretch(view, projected, points.Pnt1, points.Pnt2, reached, start, tag,
                                true, &pieces);
            hidden_line_stretch(view, projected, points.Pnt1, points.Pnt2, start, end, tag, false,
                                &pieces);
            reached = std::max(reached, end);
        }
        hidden_line_stretch(view, projected, points.Pnt1, points.Pnt2, reached, 1.0, tag, true,
                            &pieces);
    }
    return pieces;
}
std::vector<ProjectedPiece> hidden_lines_of(const RenderItem& item, double chord,
                                            const RenderOptions& options, const ViewMatrix& view) {
    return hidden_line_runs(hidden_line_pieces(item, chord, options, view, true));
}

// A run of pieces of one source, each starting where the one before ends, in model coordinates:
// its points, and its elements (stretches of one visibility) with the end point of each.
struct MergedRun {
    kernel_tag source = 0;
    std::vector<gp_XYZ> points;
    std::vector<std::int32_t> codes;  // per element, visible or hidden
    std::vector<gp_XYZ> ends;         // per element, where it ends
};

// The pieces joined into runs. Hidden pieces are left out unless the hidden stretches are asked
// for, so that a run then holds what the view sees of its edge alone.
std::vector<MergedRun> merged_runs_of(const std::vector<ProjectedPiece>& pieces,
                                      bool with_hidden) {
    std::vector<MergedRun> runs;
    for (const ProjectedPiece& piece : pieces) {
        if (piece.hidden && !with_hidden) continue;
        const std::int32_t code = piece.hidden ? FACET_ELEMENT_HIDDEN : FACET_ELEMENT_VISIBLE;
        const bool joins = !runs.empty() && runs.back().source == piece.source &&
                           (runs.back().points.back() - piece.points.front()).Modulus() <=
                               KERNEL_LINEAR_RESOLUTION;
        if (!joins) {
            runs.push_back({piece.source, {piece.points.front()}, {}, {}});
        }
        MergedRun& run = runs.back();
        run.points.insert(run.points.end(), piece.points.begin() + 1, piece.points.end());
        if (!run.codes.empty() && run.codes.back() == code) {
            run.ends.back() = piece.points.back();
        } else {
            run.codes.push_back(code);
            run.ends.push_back(piece.points.back());
        }
    }
    return runs;
}

// Reports each run as a merged run of its own curve segment (2006): the run's polyline (3006)
// and its closing item (2023), which carries the end points of all elements but the last (that
// one ends at the polyline's end) and the element codes.
void merged_runs_report(Output& out, const RenderItem& item, const std::vector<MergedRun>& runs) {
    for (const MergedRun& run : runs) {
        if (out.stopped()) return;
        std::vector<double> geometry;
        for (const gp_XYZ& p : run.points) put_vector(&geometry, p);
        std::vector<std::int32_t> tags = {run.source};
        std::vector<std::int32_t> descriptors = {item.index, FACET_LINE_POLYLINE, 1,
                                                 run.codes.front(), 0};
        std::vector<double> ends;
        for (std::size_t e = 0; e + 1 < run.ends.size(); ++e) put_vector(&ends, run.ends[e]);
        std::vector<std::int32_t> codes = run.codes;
        out.open(FACET_SEGMENT_CURVE, run.source, item.index);
        out.put(FACET_SEGMENT_CURVE, tags, geometry, static_cast<std::int32_t>(run.points.size()),
                descriptors);
        out.put(FACET_SEGMENT_MERGED_END, tags, ends,
                static_cast<std::int32_t>(run.ends.size()) - 1, codes);
        out.close(FACET_SEGMENT_CURVE, run.source, item.index);
    }
}

// Reports the pieces as projected segments (2007): a segment of two points (3001, six doubles)
// or a polyline (3006, its points), element code visible or hidden.
void hidden_lines_report(Output& out, const RenderItem& item,
                         const std::vector<ProjectedPiece>& pieces) {
    for (const ProjectedPiece& piece : pieces) {
        if (out.stopped()) return;
        std::vector<double> geometry;
        for (const gp_XYZ& p : piece.points) put_vector(&geometry, p);
        const bool segment = piece.points.size() == 2;
        const std::int32_t kind = segment ? FACET_LINE_SEGMENT : FACET_LINE_POLYLINE;
        const std::int32_t count =
            segment ? 6 : static_cast<std::int32_t>(piece.points.size());
        std::vector<std::int32_t> tags = {piece.source};
        std::vector<std::int32_t> descriptors = {
            item.index, kind, 1, piece.hidden ? FACET_ELEMENT_HIDDEN : FACET_ELEMENT_VISIBLE, 0};
        out.open(FACET_SEGMENT_PROJECTED, piece.source, item.index);
        out.put(FACET_SEGMENT_PROJECTED, tags, geometry, count, descriptors);
        out.close(FACET_SEGMENT_PROJECTED, piece.source, item.index);
    }
}

// ---- The calls ----------------------------------------------------------------------------------

enum class RenderForm { facets, view, projection, wireframe };

std::int32_t render(RenderForm form, std::int32_t option_count, const std::int32_t* codes,
                    const std::int32_t* values, kernel_tag bodies, kernel_tag transforms,
                    const double* view) {
    RenderOptions options;
    std::int32_t code = options_read(option_count, codes, values, &options);
    if (code != KERNEL_OK) return code;
    std::vector<RenderItem> items;
    code = items_read(bodies, transforms, &items);
    if (code != KERNEL_OK) return code;
    const kernel_output_entries entries = kernel_output_entries_get();
    if (entries.put == nullptr) return KERNEL_NOT_APPLICABLE;
    ViewMatrix projection{};
    const bool hidden_lines = form == RenderForm::view && options.hidden_mode;
    if (form == RenderForm::projection || hidden_lines) {
        if (view == nullptr) return KERNEL_BAD_ARGUMENT;
        std::copy_n(view, 16, projection.m);
        HLRAlgo_Projector projector;
        if (!hidden_line_projector(projection, &projector)) return KERNEL_BAD_ARGUMENT;
    }
    const bool faces = form == RenderForm::facets || options.shaded;

    Output out(entries);
    for (const RenderItem& item : items) {
        if (out.stopped()) break;
        const double chord = chord_for(item.shape, options);
        out.open(FACET_SEGMENT_BODY, item.tag, item.index);
        if (faces) {
            const ShapeMesh meshed(item.shape, options, chord);
            BodyMesher mesher(item, options);
            for (const TaggedShape& face : item.faces) {
                if (out.stopped()) break;
                const FaceMesh mesh = mesher.face(TopoDS::Face(face.shape));
                face_report(out, item, face, mesher, mesh, options);
            }
        }
        if (form == RenderForm::facets) {
            if (options.lines) lines_report(out, item, chord, options);
        } else if (form == RenderForm::projection) {
            hidden_lines_report(out, item, hidden_lines_of(item, chord, options, projection));
        } else if (hidden_lines) {
            merged_runs_report(out, item,
                               merged_runs_of(hidden_line_pieces(item, chord, options, projection,
                                                                 false),
                                              options.hidden_style));
        } else {
            edges_report(out, item, chord, options);
        }
        out.close(FACET_SEGMENT_BODY, item.tag, item.index);
    }
    return out.stopped() ? KERNEL_OUTPUT_STOPPED : KERNEL_OK;
}

}  // namespace

// ---- Entries ------------------------------------------------------------------------------------

void kernel_entry_216(const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, const std::int32_t* transforms,
                      const std::int32_t* bodies, std::int32_t* error) {
    *error = kernel_call("kernel_entry_216", [&] {
        return render(RenderForm::facets, *option_count, codes, values, *bodies, *transforms,
                      nullptr);
    });
}

void kernel_facet_body(const std::int32_t* mode, const std::int32_t* option_count,
                       const std::int32_t* codes, const std::int32_t* values,
                       const std::int32_t* body, std::int32_t* error) {
    *error = kernel_call("kernel_facet_body", [&] {
        if (*mode != 1) return KERNEL_BAD_ARGUMENT;
        return render(RenderForm::facets, *option_count, codes, values, *body, 0, nullptr);
    });
}

void kernel_entry_217(const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, const std::int32_t* bodies,
                      const std::int32_t* transforms, const double* view, std::int32_t* error) {
    *error = kernel_call("kernel_entry_217", [&] {
        return render(RenderForm::view, *option_count, codes, values, *bodies, *transforms, view);
    });
}

void kernel_entry_219(const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, const std::int32_t* bodies,
                      const std::int32_t* transforms, const double* view, std::int32_t* error) {
    *error = kernel_call("kernel_entry_219", [&] {
        return render(RenderForm::projection, *option_count, codes, values, *bodies, *transforms,
                      view);
    });
}

void kernel_entry_220(const std::int32_t* option_count, const std::int32_t* codes,
                      const std::int32_t* values, const std::int32_t* bodies,
                      const std::int32_t* transforms, std::int32_t* error) {
    *error = kernel_call("kernel_entry_220", [&] {
        return render(RenderForm::wireframe, *option_count, codes, values, *bodies, *transforms,
                      nullptr);
    });
}

void kernel_entry_181(const std::int32_t* mode, const double*, double* value, std::int32_t* error) {
    *error = kernel_call("kernel_entry_181", [&] {
        switch (*mode) {
            case 1:
                *value = KERNEL_LINEAR_RESOLUTION;
                return KERNEL_OK;
            case 2:
                *value = KERNEL_ANGULAR_RESOLUTION;
                return KERNEL_OK;
            default:
                return KERNEL_BAD_ARGUMENT;
        }
    });
}

void kernel_testing_polygon_limit_set(std::size_t most) {
    polygon_limit = most == 0 ? MOST_POLYGONS : most;
}
