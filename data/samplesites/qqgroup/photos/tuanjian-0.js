_Callback({"code":0,"subcode":0,"message":"","data":{"photos":[
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p01\/200",
"commentcnt" : 0,
"name" : "团建01",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p02\/200",
"commentcnt" : 0,
"name" : "团建02",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p03\/200",
"commentcnt" : 0,
"name" : "团建03",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p04\/200",
"commentcnt" : 0,
"name" : "团建04",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p05\/200",
"commentcnt" : 0,
"name" : "团建05",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p06\/200",
"commentcnt" : 0,
"name" : "团建06",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p07\/200",
"commentcnt" : 0,
"name" : "团建07",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p08\/200",
"commentcnt" : 0,
"name" : "团建08",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p09\/200",
"commentcnt" : 0,
"name" : "团建09",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p10\/200",
"commentcnt" : 0,
"name" : "团建10",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p11\/200",
"commentcnt" : 0,
"name" : "团建11",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p12\/200",
"commentcnt" : 0,
"name" : "团建12",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p13\/200",
"commentcnt" : 0,
"name" : "团建13",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p14\/200",
"commentcnt" : 0,
"name" : "团建14",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/tuanjian\/p15\/200",
"commentcnt" : 0,
"name" : "团建15",
"uploadtime" : 1369440000
}
]}});