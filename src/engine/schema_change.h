// A change to what a record file is, rather than to its records: its owner
// (Set Owner, Clear Owner, and the rewriting of every page that encryption
// and decryption ask for) and its keys (supplemental indexes). Each step is
// an ordinary journaled commit of the changed pages, the definition pages
// included, so a crash leaves the file as one of the commits left it.
//
// This is the one place outside RecordFile that reaches into it (it is a
// friend of RecordFile).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/record_file.h"

namespace moldar::engine {

class SchemaChange {
 public:
  explicit SchemaChange(RecordFile& f);
  ~SchemaChange();
  SchemaChange(const SchemaChange&) = delete;
  SchemaChange& operator=(const SchemaChange&) = delete;

  // Takes the writer lock and commits an accelerated batch left open.
  // 46 for a file opened for reading only.
  Status Begin();
  // Another process has the file open.
  bool SharedWithOthers();

  // The definition and header to change; Commit writes them.
  FileDefinition& Def() { return f_.def_; }
  FileHeader& Header() { return f_.header_; }
  Pager& GetPager() { return *f_.pager_; }
  FileContext* Context() { return &f_.ctx_; }
  RecordStore& Store() { return *f_.store_; }
  BTree& Tree(int k) { return *f_.trees_[k]; }
  // Adds a record's entry to key k's tree, with the header's counts.
  Status AddEntry(int k, const KeyValue& v, uint32_t address) { return f_.AddEntry(k, v, address); }

  // The keys of the definition changed: derives its layout again (the
  // record slots must keep their layout) and makes the trees anew.
  Status Rekey();

  // Ends the pager's operation and starts another: pages read so far may
  // leave the cache (changed ones stay until they are committed).
  void NextOperation();

  // Writes the definition into its pages and commits every change. On
  // failure everything since the last commit is forgotten, the definition
  // included.
  Status Commit();
  // Forgets every change since the last commit.
  void Abandon();

  // The file's page cipher (null when it has none). SetCipher hands the
  // pager a new one, or none.
  PageCipher* Cipher() { return f_.cipher_.get(); }
  void SetCipher(std::unique_ptr<PageCipher> cipher);

  // Installs a cipher in a file that has none, outside any change (at open).
  static void Install(RecordFile& f, std::unique_ptr<PageCipher> cipher);
  static PageCipher* CipherOf(RecordFile& f) { return f.cipher_.get(); }

 private:
  Status WriteDefinition();
  void RebuildTrees();

  RecordFile& f_;
  FileDefinition committed_;
  bool begun_ = false;
  bool keep_pending_ = false;  // an accelerated batch Begin could not commit
};

}  // namespace moldar::engine
