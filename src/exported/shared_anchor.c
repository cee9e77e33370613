/* The shared library is made of the whole core archive; this file only
   gives the target a source of its own. */
typedef int kor_shared_anchor_unused;
