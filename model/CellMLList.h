#pragma once

#include "Collation.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// A growable list that owns its items. Items keep the order in which they were appended and
// iteration is in index order; iterating yields plain pointers.
template <typename T> class TCellMLList {
  public:
    class Iterator {
      public:
        explicit Iterator(typename std::vector<std::unique_ptr<T>>::const_iterator It) : It(It) {}
        T* operator*() const { return It->get(); }
        Iterator& operator++() {
            ++It;
            return *this;
        }
        bool operator!=(const Iterator& Other) const { return It != Other.It; }
        bool operator==(const Iterator& Other) const { return It == Other.It; }

      private:
        typename std::vector<std::unique_ptr<T>>::const_iterator It;
    };

    TCellMLList() = default;
    TCellMLList(const TCellMLList&) = delete;
    TCellMLList& operator=(const TCellMLList&) = delete;
    virtual ~TCellMLList() = default;

    // Appends the item and takes ownership of it; returns it for convenience.
    T* Add(std::unique_ptr<T> Item) {
        Items.push_back(std::move(Item));
        Appended();
        return Items.back().get();
    }

    size_t Count() const { return Items.size(); }
    bool Empty() const { return Items.empty(); }
    T* operator[](size_t Index) const { return Items[Index].get(); }
    T* Last() const { return Items.empty() ? nullptr : Items.back().get(); }

    // Removes the item from the list and hands its ownership back to the caller.
    std::unique_ptr<T> Extract(size_t Index) {
        std::unique_ptr<T> Item = std::move(Items[Index]);
        Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(Index));
        return Item;
    }

    void Clear() { Items.clear(); }

    Iterator begin() const { return Iterator(Items.cbegin()); }
    Iterator end() const { return Iterator(Items.cend()); }

  protected:
    virtual void Appended() {}
    std::vector<std::unique_ptr<T>> Items;
};

// A list with lookup by name. Appending never sorts: a flag remembers that an append put the
// list out of order, and the first lookup after that sorts it. So a list iterated right after a
// builder filled it is still in source order, and in name order once something was looked up.
template <typename T> class TCellMLSortedList : public TCellMLList<T> {
  public:
    using TCompare = int (*)(const T&, const T&);

    static int CompareByName(const T& A, const T& B) { return CompareStr(A.Name, B.Name); }

    // The lookup by name; sorts the list first when an append left it out of order. While
    // another order is installed, the list is searched from end to end instead.
    T* Find(std::string_view Name) {
        if (Compare != &CompareByName) {
            for (const auto& Item : this->Items)
                if (Item->Name == Name)
                    return Item.get();
            return nullptr;
        }
        SortIfNeeded();
        size_t Low = 0;
        size_t High = this->Items.size();
        while (Low < High) {
            const size_t Mid = Low + (High - Low) / 2;
            const int Cmp = CompareStr(this->Items[Mid]->Name, Name);
            if (Cmp == 0)
                return this->Items[Mid].get();
            if (Cmp < 0)
                Low = Mid + 1;
            else
                High = Mid;
        }
        return nullptr;
    }

    // Sorts with the installed comparison now, whatever the flag says.
    void Sort() {
        std::stable_sort(this->Items.begin(), this->Items.end(),
                         [this](const std::unique_ptr<T>& A, const std::unique_ptr<T>& B) {
                             return Compare(*A, *B) < 0;
                         });
        NeedsSorting = false;
    }

    // Installs another comparison (model analysis orders its variable list in several ways).
    void SetCompare(TCompare NewCompare) { Compare = NewCompare; }
    bool IsSortNeeded() const { return NeedsSorting; }

  protected:
    void Appended() override {
        const auto& Items = this->Items;
        if (!NeedsSorting && Items.size() >= 2 &&
            Compare(*Items[Items.size() - 2], *Items.back()) > 0)
            NeedsSorting = true;
    }

  private:
    void SortIfNeeded() {
        if (NeedsSorting)
            Sort();
    }

    TCompare Compare = &CompareByName;
    bool NeedsSorting = false;
};
