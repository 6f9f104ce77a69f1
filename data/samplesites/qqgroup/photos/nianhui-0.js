_Callback({"code":0,"subcode":0,"message":"","data":{"photos":[
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/nianhui\/p01\/200",
"commentcnt" : 0,
"name" : "年会合影",
"uploadtime" : 1369440000
},
{
"burl" : "http:\/\/qungz.photo.store.qq.com\/qun\/31415926\/nianhui\/p02\/200",
"commentcnt" : 0,
"name" : "抽奖",
"uploadtime" : 1369440000
}
]}});