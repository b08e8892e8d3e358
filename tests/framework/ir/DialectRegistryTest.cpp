//===- DialectRegistryTest.cpp - Registering and loading dialects ---------===//
#include "TestIR.h"

#include "zorv/IR/BuiltinOps.h"
#include "zorv/IR/Dialect.h"
#include "zorv/IR/OpDefinition.h"
#include "zorv/IR/Verifier.h"

#include <string>
#include <vector>

using namespace zorv;
using namespace zorv::test;

namespace {

/// A dialect that counts its constructions and registers one op.
class AlphaDialect : public Dialect {
public:
  // Registering the operation in the constructor means that loading the dialect is enough to make
  // "alpha.op" known to the context. There is no class for the operation, so the dialect's own
  // type id stands in for it.
  explicit AlphaDialect(ZORVContext *context)
      : Dialect(getDialectNamespace(), context,
                dravn::TypeID::get<AlphaDialect>()) {
    ++constructions;
    OperationNameInfo info;
    info.name = "alpha.op";
    info.dialect = this;
    info.typeID = dravn::TypeID::get<AlphaDialect>();
    context->registerOperation(info);
  }
  static dravn::StringRef getDialectNamespace() { return "alpha"; }
  // The count is shared by all contexts of the process, so tests compare it with a value read
  // beforehand and not with a fixed number.
  static inline int constructions = 0;
};

// This one registers no operations; it gives the tests a second namespace for checking order and
// lookup.
class BetaDialect : public Dialect {
public:
  explicit BetaDialect(ZORVContext *context)
      : Dialect(getDialectNamespace(), context,
                dravn::TypeID::get<BetaDialect>()) {}
  static dravn::StringRef getDialectNamespace() { return "beta"; }
};

// A null entry becomes a visible text, so a wrong list fails the comparison instead of crashing
// the test.
std::vector<std::string> names(const std::vector<Dialect *> &dialects) {
  std::vector<std::string> result;
  for (Dialect *d : dialects)
    result.push_back(d ? d->getNamespace().str() : "<null>");
  return result;
}

TEST(DialectRegistry, InsertKeepsOrderAndIgnoresRepeats) {
  DialectRegistry registry;
  // Beta is inserted before alpha, so a registry that sorted its entries by name would fail the
  // checks below.
  registry.insert<BetaDialect, AlphaDialect>();
  registry.insert<BetaDialect>();
  ASSERT_EQ(registry.getEntries().size(), 2u);
  EXPECT_EQ(registry.getEntries()[0].name, "beta");
  EXPECT_EQ(registry.getEntries()[1].name, "alpha");
  EXPECT_EQ(registry.getEntries()[1].typeID,
            dravn::TypeID::get<AlphaDialect>());
  ASSERT_NE(registry.find("alpha"), nullptr);
  EXPECT_EQ(registry.find("gamma"), nullptr);

  // A context loads the builtin dialect, then the registry's in its order.
  ZORVContext context(registry);
  EXPECT_EQ(names(context.getLoadedDialects()),
            (std::vector<std::string>{"builtin", "beta", "alpha"}));
}

TEST(DialectRegistry, GetOrLoadDialectReturnsTheSameObject) {
  // With an empty registry the context has just the builtin dialect, so alpha isn't there until it
  // is asked for.
  ZORVContext context{DialectRegistry()};
  EXPECT_EQ(context.getLoadedDialect("alpha"), nullptr);
  // Reading the count first lets the test show that the two requests below construct one dialect
  // between them.
  int before = AlphaDialect::constructions;
  AlphaDialect *first = context.getOrLoadDialect<AlphaDialect>();
  AlphaDialect *second = context.getOrLoadDialect<AlphaDialect>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(AlphaDialect::constructions, before + 1);
  EXPECT_EQ(context.getLoadedDialect("alpha"), first);
  EXPECT_EQ(first->getContext(), &context);
  EXPECT_EQ(first->getTypeID(), dravn::TypeID::get<AlphaDialect>());
  EXPECT_EQ(first->getNamespace(), "alpha");

  // The untyped form with a factory finds the loaded one too.
  bool called = false;
  // Since "alpha" is loaded already, the factory must not run. The flag would reveal a call even
  // if the new dialect were then thrown away.
  Dialect *third = context.getOrLoadDialect(
      "alpha", dravn::TypeID::get<AlphaDialect>(), [&] {
        called = true;
        return std::unique_ptr<Dialect>(new AlphaDialect(&context));
      });
  EXPECT_EQ(third, first);
  EXPECT_FALSE(called);

  // Loading through a registry later does not make a second one.
  DialectRegistry registry;
  registry.insert<AlphaDialect, BetaDialect>();
  // Of the two entries just beta is new. It goes behind alpha in the list, and alpha stays the
  // same object without being constructed again.
  context.appendDialectRegistry(registry);
  EXPECT_EQ(context.getLoadedDialect("alpha"), first);
  EXPECT_EQ(AlphaDialect::constructions, before + 1);
  EXPECT_EQ(names(context.getLoadedDialects()),
            (std::vector<std::string>{"builtin", "alpha", "beta"}));
}

TEST(DialectRegistry, DialectOfAnOperation) {
  DialectRegistry registry;
  registry.insert<AlphaDialect>();
  ZORVContext context(registry);
  OpBuilder builder(&context);
  // The operations are created from a name alone, so what their dialect turns out to be depends on
  // nothing else.
  auto make = [&](const char *name) {
    return builder.create(OperationState(Location::unknown(), name, &context));
  };
  Dialect *alpha = context.getLoadedDialect("alpha");
  Operation *registered = make("alpha.op");
  EXPECT_TRUE(registered->isRegistered());
  EXPECT_EQ(registered->getDialect(), alpha);
  // Unregistered: the loaded dialect its prefix names, if any.
  Operation *unknownOfAlpha = make("alpha.other.thing");
  // The prefix ends at the first dot, so "alpha.other.thing" belongs to alpha although no such
  // operation was registered.
  EXPECT_FALSE(unknownOfAlpha->isRegistered());
  EXPECT_EQ(unknownOfAlpha->getDialect(), alpha);
  // No dialect of this name is loaded, which gives null and not an error. The same goes for a name
  // without a dot.
  EXPECT_EQ(make("gamma.op")->getDialect(), nullptr);
  EXPECT_EQ(make("nodot")->getDialect(), nullptr);
  // The whole prefix has to match; starting with "alpha" isn't enough.
  EXPECT_EQ(make("alphabet.op")->getDialect(), nullptr);

  // Strings follow the same rule as operation names: the part before the dot must name a loaded
  // dialect. "alpha" alone has no dot, and beta exists as a class but isn't loaded in this
  // context.
  EXPECT_EQ(StringAttr::get(&context, "alpha.x").getReferencedDialect(), alpha);
  EXPECT_EQ(StringAttr::get(&context, "alpha").getReferencedDialect(), nullptr);
  EXPECT_EQ(StringAttr::get(&context, "beta.x").getReferencedDialect(), nullptr);
  EXPECT_EQ(StringAttr::get(&context, "builtin.x").getReferencedDialect(),
            context.getLoadedDialect("builtin"));
}

TEST(DialectRegistry, BuiltinModule) {
  ZORVContext context{DialectRegistry()};
  ModuleOp module = ModuleOp::create(&context, Location{0, 1, 1});
  ASSERT_TRUE(module);
  EXPECT_TRUE(ModuleOp::classof(module.getOperation()));
  EXPECT_TRUE(isa<ModuleOp>(module.getOperation()));
  EXPECT_EQ(module->getName().getStringRef(), "module");
  // The name "module" has no prefix, so the dialect can't come from the name here; it comes from
  // the registration of the operation.
  EXPECT_EQ(module->getDialect(), context.getLoadedDialect("builtin"));
  // A new module has its body block from the start, with nothing in it, and the verifier accepts
  // it in that state.
  ASSERT_NE(module.getBody(), nullptr);
  EXPECT_TRUE(module.getBody()->empty());
  EXPECT_EQ(module.getLoc(), (Location{0, 1, 1}));
  EXPECT_TRUE(dravn::succeeded(verify(module)));
  OpBuilder builder(&context);
  Operation *other =
      builder.create(OperationState(Location::unknown(), "test.x", &context));
  // The cast goes by the kind of the operation. For any other kind dyn_cast gives a null ModuleOp,
  // which tests as false.
  EXPECT_FALSE(isa<ModuleOp>(other));
  EXPECT_FALSE(dyn_cast<ModuleOp>(other));
  EXPECT_TRUE(dyn_cast<ModuleOp>(module.getOperation()));
}

} // namespace
