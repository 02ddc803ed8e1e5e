#include "core/edit/LayerCommands.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/model/Localizer.h"
#include "tests/TestSupport.h"
#include "tests/core/edit/LayerTreeFixture.h"

namespace ormolite {
namespace {

using testing::ExpectTreeRules;
using testing::IdOf;
using testing::FixtureLayer;
using testing::LiveBufferCheck;
using testing::Picture;
using testing::Tree;

// Sets the interface language for one test and puts English back.
class LanguageScope {
public:
    explicit LanguageScope(Language language) { Localizer::SetCurrent(language); }
    ~LanguageScope() { Localizer::SetCurrent(Language::English); }
};

std::vector<Guid> Ids(std::initializer_list<const char*> names) {
    std::vector<Guid> ids;
    for (const char* name : names) ids.push_back(IdOf(name));
    return ids;
}

// Checks a command's result: present, the tree rules hold, and it reads as expected.
void ExpectTree(const CanvasDocumentPtr& doc, const std::string& picture) {
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Picture(*doc), picture);
    ExpectTreeRules(*doc);
}
// The same for the commands that may leave a clipping mask outside its base's run (Move, the window's
// insertion), which the renderer draws clipped by the base's coverage.
void ExpectPicture(const CanvasDocumentPtr& doc, const std::string& picture) {
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Picture(*doc), picture);
}

TEST(LayerCommandsNextName, FirstFreeNumberInTheCurrentLanguage) {
    auto doc = Tree({{"Layer 1"}, {"Layer 3"}, {"Group 1", "", "", true}});
    EXPECT_EQ(LayerCommands::NextName(*doc, TextKey::LayerNameNumbered), "Layer 2");
    EXPECT_EQ(LayerCommands::NextName(*doc, TextKey::FolderNameNumbered), "Group 2");
    // Names compare exactly: "layer 2" does not take "Layer 2".
    EXPECT_EQ(LayerCommands::NextName(*Tree({{"Layer 1"}, {"layer 2"}}), TextKey::LayerNameNumbered), "Layer 2");
    {
        LanguageScope korean(Language::Korean);
        EXPECT_EQ(LayerCommands::NextName(*doc, TextKey::LayerNameNumbered), "레이어 1");
        EXPECT_EQ(LayerCommands::NextName(*Tree({{"레이어 1"}}), TextKey::LayerNameNumbered), "레이어 2");
        EXPECT_EQ(LayerCommands::NextName(*doc, TextKey::FolderNameNumbered), "그룹 1");
    }
    // A text without a placeholder has one candidate; a taken one is still the answer, not an endless search.
    EXPECT_EQ(LayerCommands::NextName(*Tree({{"Background"}}), TextKey::LayerBackground), "Background");
}

TEST(LayerCommandsQueries, DescendantsAncestorsSiblingsAndSurvivor) {
    auto doc = Tree({{"F", "", "", true}, {"a", "F"}, {"G", "F", "", true}, {"b", "G"}, {"c"}});
    EXPECT_EQ(LayerCommands::Descendants(*doc, IdOf("F")), (std::unordered_set<Guid>{IdOf("a"), IdOf("G"), IdOf("b")}));
    EXPECT_TRUE(LayerCommands::Descendants(*doc, IdOf("c")).empty());
    EXPECT_EQ(LayerCommands::AncestorsOf(*doc, IdOf("b")), Ids({"G", "F"}));
    EXPECT_TRUE(LayerCommands::AncestorsOf(*doc, IdOf("c")).empty());
    // A parent naming no layer is still listed and ends the walk.
    EXPECT_EQ(LayerCommands::AncestorsOf(*Tree({{"x", "gone"}}), IdOf("x")), Ids({"gone"}));
    // A cycle of parents stops after 256 ids.
    auto cycle = Tree({{"p", "q", "", true}, {"q", "p", "", true}});
    EXPECT_EQ(LayerCommands::AncestorsOf(*cycle, IdOf("p")).size(), 256u);
    EXPECT_TRUE(LayerCommands::Descendants(*cycle, IdOf("p")).contains(IdOf("p")));

    auto top = LayerCommands::Siblings(*doc, std::nullopt);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->Name, "F");
    EXPECT_EQ(top[1]->Name, "c");

    auto three = Tree({{"a"}, {"b"}, {"c"}, {"F", "", "", true}, {"x", "F"}});
    struct Case {
        const char* deleted;
        std::optional<Guid> expected;
    } cases[] = {
        {"b", IdOf("a")},  // the one below
        {"a", IdOf("b")},  // the bottom one: the one above
        {"x", IdOf("F")},  // a folder's only child: the folder
        {"nothing", IdOf("x")},  // not in the document: the topmost layer
    };
    for (const Case& c : cases) {
        auto after = LayerCommands::Delete(three, Ids({c.deleted}));
        const CanvasDocument& afterDoc = after ? *after : *three;
        EXPECT_EQ(LayerCommands::Survivor(*three, afterDoc, IdOf(c.deleted)), c.expected) << c.deleted;
    }
    auto empty = LayerCommands::Delete(three, Ids({"a", "b", "c", "F"}));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->Layers.IsEmpty());
    EXPECT_EQ(LayerCommands::Survivor(*three, *empty, IdOf("a")), std::nullopt);
}

TEST(LayerCommandsAdd, PlacesTheBlankLayerByTheActiveLayer) {
    auto doc = Tree({{"A"}, {"F", "", "", true}, {"x", "F"}, {"G", "F", "", true}, {"y", "G"}, {"B"}});
    struct Case {
        std::optional<Guid> active;
        const char* expected;
    } cases[] = {
        {std::nullopt, "A F[] x/F G[]/F y/G B Layer 1"},
        {IdOf("missing"), "A F[] x/F G[]/F y/G B Layer 1"},
        {IdOf("x"), "A F[] x/F Layer 1/F G[]/F y/G B"},
        // A folder: inside it, above everything it holds, also the contents of nested folders.
        {IdOf("F"), "A F[] x/F G[]/F y/G Layer 1/F B"},
        {IdOf("A"), "A Layer 1 F[] x/F G[]/F y/G B"},
    };
    for (const Case& c : cases) {
        auto added = LayerCommands::AddBlankLayer(doc, c.active);
        ExpectTree(added.Document, c.expected);
        ImageLayerPtr layer = added.Document->Layer(added.Layer);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Transform, (LayerTransform{{0, 0}, {100, 100}}));
        EXPECT_TRUE(layer->IsVisible);
        EXPECT_FALSE(layer->Image || layer->IsGroup || layer->MaskSourceId);
    }
    EXPECT_EQ(Picture(*doc), "A F[] x/F G[]/F y/G B");  // the given document is unchanged

    // A new layer placed on a base or a mask, below masks of that base, joins no run (a tool's new layer
    // would): it stays unclipped, and the masks above it keep their base.
    auto clipped = Tree({{"A"}, {"m", "", "A"}, {"n", "", "A"}});
    ExpectPicture(LayerCommands::AddBlankLayer(clipped, IdOf("A")).Document, "A Layer 1 m~A n~A");
    ExpectPicture(LayerCommands::AddBlankLayer(clipped, IdOf("m")).Document, "A m~A Layer 1 n~A");
    ExpectTree(LayerCommands::AddBlankLayer(clipped, IdOf("n")).Document, "A m~A n~A Layer 1");
}

TEST(LayerCommandsDelete, RemovesContentsAndUnclipsWhatLostItsBase) {
    auto doc = Tree({{"A"}, {"m", "", "A"}, {"n", "", "A"}, {"F", "", "", true}, {"G", "F", "", true},
                     {"y", "G"}, {"x", "F"}, {"B"}});
    ExpectTree(LayerCommands::Delete(doc, Ids({"F"})), "A m~A n~A B");
    ExpectTree(LayerCommands::Delete(doc, Ids({"A"})), "m n F[] G[]/F y/G x/F B");
    ExpectTree(LayerCommands::Delete(doc, Ids({"m", "nothing"})), "A n~A F[] G[]/F y/G x/F B");
    EXPECT_EQ(LayerCommands::Delete(doc, Ids({"nothing"})), nullptr);
    EXPECT_EQ(LayerCommands::Delete(doc, {}), nullptr);
}

TEST(LayerCommandsMove, SwapsTwoSiblingEntriesOnly) {
    auto doc = Tree({{"A"}, {"F", "", "", true}, {"x", "F"}, {"B"}});
    EXPECT_TRUE(LayerCommands::CanMove(*doc, IdOf("A"), 1));
    EXPECT_FALSE(LayerCommands::CanMove(*doc, IdOf("B"), 1));
    EXPECT_FALSE(LayerCommands::CanMove(*doc, IdOf("A"), -1));
    EXPECT_FALSE(LayerCommands::CanMove(*doc, IdOf("x"), 1));  // alone in its folder
    EXPECT_FALSE(LayerCommands::CanMove(*doc, IdOf("A"), INT32_MAX));
    EXPECT_EQ(LayerCommands::Move(doc, IdOf("B"), 1), nullptr);
    EXPECT_EQ(LayerCommands::Move(doc, IdOf("missing"), 1), nullptr);
    // x, between A and F in no sense that matters, keeps its list place.
    ExpectTree(LayerCommands::Move(doc, IdOf("A"), 1), "F[] A x/F B");
    ExpectTree(LayerCommands::Move(doc, IdOf("B"), -2), "B F[] x/F A");
    // Move repairs no clipping: masks carried out of their run, or a run a layer is pushed into, stay
    // clipped to their base.
    auto clipped = Tree({{"A"}, {"m", "", "A"}, {"n", "", "A"}, {"B"}});
    struct Case {
        const char* layer;
        int32_t delta;
        const char* expected;
    } cases[] = {
        {"m", -1, "m~A A n~A B"},    // a mask below its base
        {"A", 1, "m~A A n~A B"},     // the base carried over its first mask: the same list
        {"m", 1, "A n~A m~A B"},     // masks swapped within their run
        {"B", -1, "A m~A B n~A"},    // a layer pushed into the run
    };
    for (const Case& c : cases) ExpectPicture(LayerCommands::Move(clipped, IdOf(c.layer), c.delta), c.expected);
}

// The two insertions side by side: the window's puts the layer in the list and changes nothing else; the
// tools' joins the clipping run the layer lands in, and a folder put into a run cuts it.
TEST(LayerCommandsInsert, TheWindowsJoinsNothingAndTheToolsJoinsTheRunItLandsIn) {
    auto doc = Tree({{"A"}, {"m", "", "A"}, {"F", "", "", true}, {"x", "F"}});
    auto made = [](const char* name, bool folder) {
        ImageLayer layer;
        layer.Id = IdOf(name);
        layer.Name = name;
        layer.IsGroup = folder;
        return layer;
    };
    ExpectPicture(LayerCommands::InsertAbove(*doc, made("L", false), IdOf("A")), "A L m~A F[] x/F");
    ExpectTree(LayerCommands::InsertAbove(*doc, made("L", false), IdOf("x")), "A m~A F[] x/F L/F");
    ExpectTree(LayerCommands::InsertAbove(*doc, made("L", false), std::nullopt), "A m~A F[] x/F L");
    ExpectTree(LayerCommands::InsertAbove(*doc, made("L", false), IdOf("missing")), "A m~A F[] x/F L");
    ExpectTree(LayerCommands::InsertNew(*doc, made("L", false), 99, IdOf("F")), "A m~A F[] x/F L/F");

    ExpectTree(LayerCommands::InsertJoining(*doc, made("L", false), 1, std::nullopt), "A L~A m~A F[] x/F");
    ExpectTree(LayerCommands::InsertJoining(*doc, made("G", true), 1, std::nullopt), "A G[] m F[] x/F");
    ExpectTree(LayerCommands::InsertJoining(*doc, made("L", false), 2, std::nullopt), "A m~A L F[] x/F");
    ExpectTree(LayerCommands::InsertJoining(*doc, made("L", false), 99, IdOf("F")), "A m~A F[] x/F L/F");
}

TEST(LayerCommandsDuplicatedOnTop, CopiesToTheTopKeepingClippingAmongTheCopies) {
    auto doc = Tree({{"A"}, {"m", "", "A"}, {"F", "", "", true}, {"x", "F"}, {"B"}});
    auto both = LayerCommands::DuplicatedOnTop(doc, Ids({"A", "m"}));
    ASSERT_TRUE(both);
    ExpectTree(both->Document, "A m~A F[] x/F B A copy m copy~A copy");
    ASSERT_EQ(both->Layers.size(), 2u);
    EXPECT_EQ(both->Document->Layer(both->Layers[1])->MaskSourceId, both->Layers[0]);
    // A mask copied without its base is released; a copy keeps its source's folder.
    ExpectTree(LayerCommands::DuplicatedOnTop(doc, Ids({"m", "x"}))->Document, "A m~A F[] x/F B m copy x copy/F");
    EXPECT_FALSE(LayerCommands::DuplicatedOnTop(doc, Ids({"missing"})));
}

TEST(LayerCommandsGroup, MakesAFolderInTheNearestCommonFolder) {
    auto doc = Tree({{"F1", "", "", true}, {"a", "F1"}, {"F2", "", "", true}, {"b", "F2"}, {"C"}, {"Group 1"}});
    auto grouped = LayerCommands::Group(doc, Ids({"a", "b"}));
    ASSERT_TRUE(grouped);
    ExpectTree(grouped->Document, "F1[] F2[] Group 2[] C Group 1 a/Group 2 b/Group 2");
    EXPECT_EQ(grouped->Document->Layer(grouped->Layer)->Name, "Group 2");
    EXPECT_EQ(grouped->Document->Layer(grouped->Layer)->Transform, (LayerTransform{{0, 0}, {100, 100}}));

    // Inside a shared folder the new folder stays in it.
    auto nested = Tree({{"F", "", "", true}, {"a", "F"}, {"G", "F", "", true}, {"b", "G"}, {"c", "F"}});
    auto inF = LayerCommands::Group(nested, Ids({"b", "c"}));
    ASSERT_TRUE(inF);
    ExpectTree(inF->Document, "F[] a/F G[]/F Group 1[]/F b/Group 1 c/Group 1");

    // A folder chosen with its own child: only the folder moves; the folder takes its place.
    auto withChild = LayerCommands::Group(doc, Ids({"F1", "a", "missing"}));
    ASSERT_TRUE(withChild);
    ExpectTree(withChild->Document, "Group 2[] a/F1 F2[] b/F2 C Group 1 F1[]/Group 2");

    EXPECT_FALSE(LayerCommands::Group(doc, Ids({"missing"})));
    EXPECT_FALSE(LayerCommands::Group(doc, {}));

    // Grouping only the base releases the masks it leaves behind.
    auto clipped = Tree({{"A"}, {"m", "", "A"}, {"B"}});
    auto base = LayerCommands::Group(clipped, Ids({"A"}));
    ASSERT_TRUE(base);
    ExpectTree(base->Document, "Group 1[] m B A/Group 1");
    // Grouping base and mask keeps the pair together.
    auto both = LayerCommands::Group(clipped, Ids({"A", "m"}));
    ASSERT_TRUE(both);
    ExpectTree(both->Document, "Group 1[] B A/Group 1 m~A/Group 1");
}

TEST(LayerCommandsArranged, DropsAboveBelowAndInto) {
    auto doc = Tree({{"A"}, {"F", "", "", true}, {"x", "F"}, {"G", "F", "", true}, {"y", "G"}, {"B"}});
    struct Case {
        std::vector<Guid> ids;
        const char* target;
        LayerDrop drop;
        const char* expected;  // nullptr: none
    } cases[] = {
        {Ids({"A"}), "B", LayerDrop::Above, "F[] x/F G[]/F y/G B A"},
        {Ids({"B"}), "A", LayerDrop::Below, "B A F[] x/F G[]/F y/G"},
        // Above a layer in another folder: into that folder.
        {Ids({"A"}), "x", LayerDrop::Above, "F[] x/F A/F G[]/F y/G B"},
        // Into: at the top of the folder's own contents (y is inside G, so its list place does not count).
        {Ids({"B"}), "F", LayerDrop::Into, "A F[] x/F G[]/F B/F y/G"},
        {Ids({"A", "B"}), "G", LayerDrop::Into, "F[] x/F G[]/F y/G A/G B/G"},
        // A folder moves with its contents; a chosen child of a chosen folder comes along inside it.
        {Ids({"G", "y"}), "A", LayerDrop::Below, "G[] A F[] x/F y/G B"},
        {Ids({"A"}), "B", LayerDrop::Into, nullptr},     // B is no folder
        {Ids({"F"}), "F", LayerDrop::Into, nullptr},     // into itself
        {Ids({"F"}), "G", LayerDrop::Into, nullptr},     // into its own contents
        {Ids({"F"}), "y", LayerDrop::Above, nullptr},    // likewise
        {Ids({"A"}), "A", LayerDrop::Above, nullptr},    // the target is moving
        {Ids({"missing"}), "B", LayerDrop::Above, nullptr},
        {{}, "B", LayerDrop::Above, nullptr},
        {Ids({"A"}), "missing", LayerDrop::Above, nullptr},
        {Ids({"A"}), "B", static_cast<LayerDrop>(7), nullptr},
    };
    for (const Case& c : cases) {
        auto result = LayerCommands::Arranged(doc, c.ids, IdOf(c.target), c.drop);
        if (!c.expected) {
            EXPECT_EQ(result, nullptr) << c.target;
        } else {
            ExpectTree(result, c.expected);
        }
    }
    // Moving a base away releases its masks.
    auto clipped = Tree({{"A"}, {"m", "", "A"}, {"n", "", "A"}, {"B"}});
    ExpectTree(LayerCommands::Arranged(clipped, Ids({"A"}), IdOf("B"), LayerDrop::Above), "m n B A");
}

TEST(LayerCommandsCopyTo, CopiesShareBuffersAndArriveUnclipped) {
    LiveBufferCheck live;
    PixelBufferRef pixels = PixelBuffer::Allocate(4, 4);
    auto doc = Tree({{"A", "", "", false, false, pixels.Get()}, {"m", "", "A"}, {"F", "", "", true}, {"x", "F"}});
    auto copied = LayerCommands::CopyTo(doc, Ids({"m", "A", "F"}), IdOf("x"), LayerDrop::Above);
    ASSERT_TRUE(copied);
    ExpectTree(copied->Document, "A m~A F[] x/F A copy/F m copy/F");
    ASSERT_EQ(copied->Layers.size(), 2u);
    ImageLayerPtr copyA = copied->Document->Layer(copied->Layers[0]);
    ASSERT_NE(copyA, nullptr);
    EXPECT_EQ(copyA->Name, "A copy");
    EXPECT_EQ(copyA->Image, pixels.Get());  // shared, not copied
    EXPECT_EQ(pixels->ReferenceCount(), 1);  // and no reference taken
    EXPECT_NE(copyA->Id, IdOf("A"));

    EXPECT_FALSE(LayerCommands::CopyTo(doc, Ids({"F"}), IdOf("x"), LayerDrop::Above));
    EXPECT_FALSE(LayerCommands::CopyTo(doc, Ids({"A"}), IdOf("A"), LayerDrop::Into));
    {
        LanguageScope korean(Language::Korean);
        auto named = LayerCommands::CopyTo(doc, Ids({"A"}), IdOf("A"), LayerDrop::Above);
        ASSERT_TRUE(named);
        ExpectTree(named->Document, "A A 복사 m F[] x/F");
    }
}

TEST(LayerCommandsMoveOutOfFolder, LandsDirectlyAboveTheFolder) {
    auto doc = Tree({{"F", "", "", true}, {"G", "F", "", true}, {"y", "G"}, {"a", "G"}, {"m", "G", "a"}, {"B"}});
    ExpectTree(LayerCommands::MoveOutOfFolder(doc, IdOf("y")), "F[] G[]/F y/F a/G m~a/G B");
    ExpectTree(LayerCommands::MoveOutOfFolder(doc, IdOf("G")), "F[] G[] y/G a/G m~a/G B");
    // A mask taken out of its base's folder arrives unclipped.
    ExpectTree(LayerCommands::MoveOutOfFolder(doc, IdOf("m")), "F[] G[]/F m/F y/G a/G B");
    // Taking out the base releases its mask.
    ExpectTree(LayerCommands::MoveOutOfFolder(doc, IdOf("a")), "F[] G[]/F a/F y/G m/G B");
    EXPECT_EQ(LayerCommands::MoveOutOfFolder(doc, IdOf("B")), nullptr);
    EXPECT_EQ(LayerCommands::MoveOutOfFolder(doc, IdOf("missing")), nullptr);
    EXPECT_EQ(LayerCommands::MoveOutOfFolder(Tree({{"x", "gone"}}), IdOf("x")), nullptr);
}

TEST(LayerCommandsVisibilityAndRename, SmallEdits) {
    auto doc = Tree({{"A"}, {"B"}});
    auto hidden = LayerCommands::ToggleVisibility(doc, IdOf("A"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->Layer(IdOf("A"))->IsVisible);
    EXPECT_TRUE(LayerCommands::ToggleVisibility(hidden, IdOf("A"))->Layer(IdOf("A"))->IsVisible);
    EXPECT_EQ(LayerCommands::ToggleVisibility(doc, IdOf("missing")), doc);  // the same object

    struct Case {
        const char* name;
        const char* expected;  // nullptr: none
    } cases[] = {
        {"  Sky \t", "Sky"},
        {"\xE3\x80\x80하늘\xE3\x80\x80", "하늘"},  // ideographic spaces count as white space
        {"A", nullptr},
        {"  A  ", nullptr},
        {" \t\n ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        auto renamed = LayerCommands::Rename(doc, IdOf("A"), c.name);
        if (!c.expected) {
            EXPECT_EQ(renamed, nullptr) << c.name;
        } else {
            ASSERT_NE(renamed, nullptr) << c.name;
            EXPECT_EQ(renamed->Layer(IdOf("A"))->Name, c.expected);
            EXPECT_EQ(renamed->IndexOf(IdOf("A")), 0);
        }
    }
    EXPECT_EQ(LayerCommands::Rename(doc, IdOf("missing"), "Sky"), nullptr);
}

TEST(LayerCommandsClipping, ClipsToTheBaseBelowAndReleasesUpwards) {
    auto doc = Tree({{"F", "", "", true}, {"A"}, {"m1", "", "A"}, {"m2", "", "A"}, {"m3", "", "A"}, {"C"},
                     {"x", "F"}});
    struct Case {
        const char* layer;
        bool clipped;
        const char* expected;  // nullptr: none
    } cases[] = {
        {"F", false, nullptr},  // a folder is never clipped
        {"A", false, nullptr},  // above a folder
        {"x", false, nullptr},  // the bottom sibling of its folder
        {"C", false, "F[] A m1~A m2~A m3~A C~A x/F"},  // above a mask: joins its base
        {"m2", true, "F[] A m1~A m2 m3 C x/F"},        // the mask below stays clipped
        {"missing", false, nullptr},
    };
    for (const Case& c : cases) {
        auto result = LayerCommands::ToggleClipping(doc, IdOf(c.layer));
        if (!c.expected) {
            EXPECT_EQ(result, nullptr) << c.layer;
        } else {
            ExpectTree(result, c.expected);
        }
        EXPECT_EQ(LayerCommands::IsClipped(*doc, IdOf(c.layer)), c.clipped) << c.layer;
    }
    // Clipping a base carries its masks along to the new base, so no base is itself clipped.
    auto base = Tree({{"Z"}, {"A"}, {"m", "", "A"}, {"C"}});
    ExpectTree(LayerCommands::ToggleClipping(base, IdOf("A")), "Z A~Z m~Z C");
}

// The project format refuses an adjustment layer as a clipping base, so the command must not make one.
TEST(LayerCommandsClipping, RefusesAnAdjustmentLayerAsBase) {
    auto doc = Tree({{"P"}, {"adj", "", "", false, true}, {"A"}});
    EXPECT_EQ(LayerCommands::ToggleClipping(doc, IdOf("A")), nullptr);
    // An adjustment layer may itself be clipped to a plain layer.
    ExpectTree(LayerCommands::ToggleClipping(doc, IdOf("adj")), "P adj~P A");
    // Above a mask whose base is an adjustment layer (a document read from elsewhere): joining that base
    // is refused too.
    auto damaged = Tree({{"bad", "", "", false, true}, {"n", "", "bad"}, {"q"}});
    EXPECT_EQ(LayerCommands::ToggleClipping(damaged, IdOf("q")), nullptr);
    // A mask below whose base is missing leads to no base at all.
    EXPECT_EQ(LayerCommands::ToggleClipping(Tree({{"m", "", "gone"}, {"q"}}), IdOf("q")), nullptr);
}

TEST(LayerCommandsClipping, ReleaseDetachedClippingPerFolder) {
    auto doc = Tree({{"A"}, {"X"}, {"m", "", "A"}, {"n", "", "m"}, {"F", "", "", true}, {"B", "F"},
                     {"y", "", "B"}, {"b", "F", "B"}, {"c", "", "F"}});
    std::vector<ImageLayerPtr> layers = doc->Layers.Vector();
    LayerCommands::ReleaseDetachedClipping(layers);
    // m is cut off from A by X and released; n, clipped to m, now stands in m's run and stays. y is in
    // another folder than its base; b stays in B's run although y lies between them in the list; nothing
    // clips to a folder.
    EXPECT_EQ(Picture(doc->WithLayers(EquatableList<ImageLayerPtr>(layers))), "A X m n~m F[] B/F y b~B/F c");
    EXPECT_EQ(layers[1], doc->Layers[1]);  // untouched layers stay the same objects
}

TEST(LayerCommands, NeverRetainOrReleaseBuffers) {
    LiveBufferCheck live;
    PixelBufferRef pixels = PixelBuffer::Allocate(2, 2);
    auto doc = Tree({{"A", "", "", false, false, pixels.Get()}, {"B"}, {"F", "", "", true}});
    LayerCommands::AddBlankLayer(doc, IdOf("A"));
    LayerCommands::Delete(doc, Ids({"A"}));
    LayerCommands::Move(doc, IdOf("A"), 1);
    LayerCommands::Group(doc, Ids({"A"}));
    LayerCommands::Arranged(doc, Ids({"A"}), IdOf("F"), LayerDrop::Into);
    LayerCommands::CopyTo(doc, Ids({"A"}), IdOf("B"), LayerDrop::Above);
    LayerCommands::ToggleClipping(doc, IdOf("B"));
    LayerCommands::Flip(doc, Ids({"A"}), true);
    LayerCommands::FlipCanvas(doc, false);
    EXPECT_EQ(pixels->ReferenceCount(), 1);
    EXPECT_THROW(LayerCommands::Delete(nullptr, Ids({"A"})), ArgumentNullError);
}

}  // namespace
}  // namespace ormolite
