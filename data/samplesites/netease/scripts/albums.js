var g_a$1d=[{id:101,name:'春游杭州',s:0,desc:'三月 西湖',st:1,au:0,count:4,t:1369440000000,curl:'12/photo/corvane_demo/101/cover.jpg',purl:'s1.ph.126.net/corvane_demo/photos/101.js',dmt:1369526400000,alc:0},
{id:102,name:'猫咪日常',s:0,desc:'',st:1,au:0,count:2,t:1369440000000,curl:'7/corvane_demo/102/cover.jpg',purl:'s1.ph.126.net/corvane_demo/photos/102.js',dmt:1369526400000,alc:0},
{id:103,name:'空相册',s:0,desc:'还没有照片',st:1,au:0,count:0,t:1369440000000,curl:'7/corvane_demo/103/cover.jpg',purl:'s1.ph.126.net/corvane_demo/photos/103.js',dmt:1369526400000,alc:0},
{id:104,name:'私密相册',s:0,desc:'',st:1,au:2,count:2,t:1369440000000,curl:'7/corvane_demo/104/cover.jpg',purl:'',dmt:1369526400000,alc:0},
{id:105,name:'好友可见',s:0,desc:'',st:1,au:4,count:1,t:1369440000000,curl:'7/corvane_demo/105/cover.jpg',purl:'',dmt:1369526400000,alc:0},
{id:106,name:'密码相册',s:0,desc:'',st:1,au:8,count:2,t:1369440000000,curl:'7/corvane_demo/106/cover.jpg',purl:'',dmt:1369526400000,alc:0},
{id:107,name:'问答相册',s:0,desc:'',st:1,au:3,count:1,t:1369440000000,curl:'7/corvane_demo/107/cover.jpg',purl:'',dmt:1369526400000,alc:0},
{id:108,name:'已删除相册',s:0,desc:'',st:1,au:0,count:3,t:1369440000000,curl:'7/corvane_demo/108/cover.jpg',purl:'',dmt:1369526400000,alc:0}];
