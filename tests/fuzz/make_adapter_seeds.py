#!/usr/bin/env python3
"""Packs sample pages into the seed inputs of the adapter harnesses (fuzz_adapters.cpp).

A seed holds one page per input piece, in piece order, separated by "\\n--8<--\\n"; the
table below names, per harness, the sample set and for each seed the file of each piece
(paths under data/samplesites/<service>/, None for an empty piece). Run it from anywhere;
it rewrites tests/fuzz/corpus/adapter_<name>/<seed> for the harnesses listed here.
"""
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "data" / "samplesites"
CORPUS = ROOT / "tests" / "fuzz" / "corpus"
SEPARATOR = b"\n--8<--\n"

# harness: (sample set, {seed: [piece 0 file, piece 1 file, ...]})
SEEDS = {
    "qzone": ("qzone", {
        "public": ["route/route.json", "lists/public.js", "photos/xihu.js", "photos/jiaren.js", "pages/home.html"],
        "login": ["route/route.json", "lists/login.js", "photos/chunjie.js", "photos/mima.js", "pages/home.html"],
        "private": ["route/route.json", "lists/private.js", "photos/riji.js", "photos/tongxue.js", None],
    }),
    "qqgroup": ("qqgroup", {
        "albums": ["lists/albums.js", "photos/tuanjian-0.js", None],
        "second-album": ["lists/albums.js", "photos/nianhui-0.js", None],
        "not-logged-in": ["lists/not-logged-in.js", "photos/end.js", None],
    }),
    "baidu": ("baidu", {
        "b001": ["pages/owner.html", "json/b001-0.json"],
        "b002": ["pages/owner.html", "json/b002-0.json"],
        "later-page": ["pages/owner.html", "json/b001-3.json"],
    }),
    "renren": ("renren", {
        "album-700001": ["pages/albums.html", "pages/album-700001.html", "lists/700001.json",
                         "pages/large-800013.html", "pages/profile-name.html"],
        "album-700003": ["pages/albums.html", "pages/album-700003.html", "lists/700003.json", None,
                         "pages/login.html"],
        "album-700005": ["pages/albums.html", "pages/album-700005.html", "lists/700005.json", None, None],
    }),
    "renrenzhan": ("renrenzhan", {
        "by-time": ["pages/site.html", "pages/archive.html", "lists/201305-0.json", "posts/3001.html"],
        "by-tag": ["pages/site-tag31.html", "pages/archive.html", "lists/tag31-0.json", "posts/3003.html"],
    }),
    "sinaphoto": ("sina", {
        "category-1": ["pages/blog.html", "pages/ctg_list.json", "pages/ctg1-page1.html"],
        "category-5": ["pages/blog.html", "pages/ctg_list.json", "pages/ctg5-any.html"],
    }),
    "sinablog": ("sina", {
        "list-1": ["pages/articlelist-1.html", "pages/article-e001.html"],
        "list-2": ["pages/articlelist-2.html", "pages/article-e003.html"],
    }),
    "weibo": ("weibo", {
        "album-1": ["pages/user.html", "api/albums.json", "api/a1-page1.json"],
        "public": ["pages/user.html", "api/albums-public.json", "api/a2-page1.json"],
        "album-4": ["pages/user.html", "api/albums.json", "api/a4-page1.json"],
    }),
    "56": ("56", {
        "list-1": ["pages/list-1.html", "pages/album-5601-1.html"],
        "list-2": ["pages/list-2.html", "pages/album-5602-1.html"],
    }),
    "poco": ("poco", {
        "xihu": ["pages/albums-1.html", "pages/xihu-1.html"],
        "street": ["pages/albums-2.html", "pages/street-1.html"],
        "locked": ["pages/albums-1.html", "pages/locked-1.html"],
    }),
    "pocopage": ("poco", {
        "works-1": ["pages/works-1.html", "pages/detail-1001.html"],
        "works-2": ["pages/works-2.html", "pages/detail-1002.html"],
        "topic": ["pages/topic.html", "pages/item-2001.html"],
    }),
    "yupoo": ("yupoo", {
        "album-3001": ["pages/albums-page1.html", "pages/3001-page1.html", "pages/original-8001.html"],
        "password": ["pages/albums-page2.html", "pages/3003-password.html", "pages/original-8101.html"],
        "album-3005": ["pages/albums-page1.html", "pages/3005-page1.html", "pages/original-none.html"],
    }),
    "fiftyone": ("51", {
        "album-5101": ["data/albums.txt", "data/5101-1.txt", "pages/view-900012.html"],
        "album-5105": ["data/albums.txt", "data/5105-1.txt", None],
        "album-5102": ["data/albums.txt", "data/5102-1.txt", "pages/group-5102.html"],
    }),
    "zol": ("zol", {
        "album-7001": ["pages/albums-1.html", "pages/7001-1.html"],
        "album-7004": ["pages/albums-2.html", "pages/7004-1.html"],
        "album-7002": ["pages/albums-1.html", "pages/7002-1.html"],
    }),
    "taobao": ("taobao", {
        "item-1001": ["pages/shop-1.html", "pages/item-1001.html", "desc/1001.js"],
        "item-1005": ["pages/shop-2.html", "pages/item-1005.html", "desc/1005.js"],
        "item-1002": ["pages/shop-1.html", "pages/item-1002.html", "desc/1002.js"],
    }),
    "moko": ("moko", {
        "post-401": ["pages/user.html", "pages/cat301-1.html", "pages/post-401.html"],
        "post-403": ["pages/user.html", "pages/cat303-1.html", "pages/post-403.html"],
        "post-404": ["pages/user.html", "pages/cat301-2.html", "pages/post-404.html"],
    }),
    "babytree": ("babytree", {
        "album-301": ["pages/albums-1.html", "pages/album-301-1.html", "pages/photo-9001.html"],
        "album-302": ["pages/albums-2.html", "pages/album-302-1.html", "pages/photo-9004.html"],
        "album-303": ["pages/albums-1.html", "pages/album-303-1.html", "pages/photo-9003.html"],
    }),
}


def main():
    for harness, (service, seeds) in SEEDS.items():
        folder = CORPUS / f"adapter_{harness}"
        folder.mkdir(parents=True, exist_ok=True)
        for seed, files in seeds.items():
            pieces = [b"" if f is None else (SAMPLES / service / f).read_bytes() for f in files]
            (folder / seed).write_bytes(SEPARATOR.join(pieces))


if __name__ == "__main__":
    main()
