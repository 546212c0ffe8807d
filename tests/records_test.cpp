// The host records: defaults, independent copies, inserting lookups.
#include "plugin_interface.h"
#include "virel_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace {

// Builds a record in memory that is full of garbage first, so that a field
// left unset by a constructor that should set it shows.
template <typename T>
struct Dirty {
    alignas(T) unsigned char storage[sizeof(T)];
    T* record;
    Dirty()
    {
        std::memset(storage, 0xA5, sizeof storage);
        record = new (storage) T();
    }
    ~Dirty() { record->~T(); }
};

void expectZeroItem(const ItemInstancePlugin& i)
{
    EXPECT_EQ(i.number1, 0);
    EXPECT_EQ(i.number2, 0);
    EXPECT_EQ(i.number3, 0);
    EXPECT_EQ(i.number4, 0);
    EXPECT_EQ(i.number6, 0);
    EXPECT_EQ(i.number8, 0);
    EXPECT_EQ(i.number11, 0);
    EXPECT_FALSE(i.flag1 || i.flag2 || i.flag3);
    EXPECT_EQ(i.real1, 0.0f);
    EXPECT_EQ(i.real3, 0.0f);
    EXPECT_TRUE(i.name.isEmpty() && i.text4.isEmpty() && i.settings.isEmpty());
}

}  // namespace

TEST(Records, DataItemDefaultsZeroItsEmbeddedRecords)
{
    Dirty<DataItem> d;
    DataItem& item = *d.record;
    EXPECT_TRUE(item.values.isEmpty());
    EXPECT_TRUE(item.timestamp.isNull());
    EXPECT_EQ(item.number1, -1);
    EXPECT_EQ(item.number3, 0);
    expectZeroItem(item.item);
    expectZeroItem(item.linkedItem);
    EXPECT_EQ(item.linkedDevice.number1, 0);
    EXPECT_EQ(item.linkedDevice.number5, 0);
    EXPECT_FALSE(item.linkedDevice.flag1 || item.linkedDevice.flag3);
    EXPECT_TRUE(item.linkedDevice.address.isEmpty());
}

TEST(Records, ItemDefaults)
{
    Dirty<ItemInstancePlugin> d;
    EXPECT_EQ(d.record->number5, 0);
    EXPECT_EQ(d.record->number7, 0);
    EXPECT_TRUE(d.record->textVector.isEmpty());
    EXPECT_TRUE(d.record->settings.isEmpty());
    EXPECT_TRUE(d.record->mappings.isEmpty());
    EXPECT_TRUE(d.record->lastError.isEmpty());
}

TEST(Records, FieldWidthsAreTheHostsOwn)
{
    static_assert(sizeof(DataItem::number2) == 2, "16-bit");
    static_assert(sizeof(DataItem::word64) == 8, "64-bit");
    static_assert(sizeof(ItemInstancePlugin::real1) == 4, "32-bit real");
    static_assert(sizeof(DatabaseColumnStructure::plainBlock) == 104, "plain block");
    static_assert(sizeof(Logger::level) == 4, "32-bit level");
    SUCCEED();
}

TEST(Records, DataItemCopyIsCompleteAndIndependent)
{
    DataItem source;
    source.values["value"] = "1";
    source.timestamp = QDateTime::currentDateTimeUtc();
    source.item.name = "n";
    source.linkedItem.unit = "m";
    source.linkedDevice.address = "http://a";
    source.pluginInstance.text3 = "p";
    source.number1 = 7;
    source.number2 = -3;
    source.number3 = 9;
    source.word64 = 0x1122334455667788ULL;

    DataItem copy(source);
    EXPECT_EQ(copy.values, source.values);
    EXPECT_EQ(copy.timestamp, source.timestamp);
    EXPECT_EQ(copy.item.name, "n");
    EXPECT_EQ(copy.linkedItem.unit, "m");
    EXPECT_EQ(copy.linkedDevice.address, "http://a");
    EXPECT_EQ(copy.pluginInstance.text3, "p");
    EXPECT_EQ(copy.number1, 7);
    EXPECT_EQ(copy.number2, -3);
    EXPECT_EQ(copy.number3, 9);
    EXPECT_EQ(copy.word64, 0x1122334455667788ULL);

    copy.values["value"] = "2";
    EXPECT_EQ(source.values["value"], "1");
}

TEST(Records, DeviceAssignmentIsCompleteAndIndependent)
{
    DeviceInstancePlugin source{};
    source.number1 = 1;
    source.text1 = "t1";
    source.text3 = "t3";
    source.number4 = 4;
    source.address = "http://host/";
    source.number5 = 5;
    source.lastError = "e";
    source.flag2 = true;
    source.flag3 = true;
    source.settings["timeout"] = "3";
    source.items.append(ItemInstancePlugin());
    source.files.append(FileInstancePlugin{});

    DeviceInstancePlugin target{};
    target = source;
    EXPECT_EQ(target.number1, 1);
    EXPECT_EQ(target.text1, "t1");
    EXPECT_EQ(target.text3, "t3");
    EXPECT_EQ(target.number4, 4);
    EXPECT_EQ(target.address, "http://host/");
    EXPECT_EQ(target.number5, 5);
    EXPECT_EQ(target.lastError, "e");
    EXPECT_TRUE(target.flag2 && target.flag3);
    EXPECT_EQ(target.items.size(), 1);
    EXPECT_EQ(target.files.size(), 1);

    source.settings["timeout"] = "9";
    source.items.append(ItemInstancePlugin());
    EXPECT_EQ(target.settings["timeout"], "3");
    EXPECT_EQ(target.items.size(), 1);
}

TEST(Records, InsertingLookupAddsAnEmptyEntry)
{
    ItemInstancePlugin item;
    EXPECT_TRUE(item.settings["endpoint"].isEmpty());
    EXPECT_EQ(item.settings.size(), 1);
    EXPECT_TRUE(item.settings.contains("endpoint"));
}
